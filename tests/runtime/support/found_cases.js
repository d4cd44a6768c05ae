'use strict';
// Cases the model-based test (exact_updates.test.js) has found failing, in
// the form it prints: each stays here as a row, so that the fault it showed
// stays fixed.
const ROW = (id, name, done) => ({ id, name, done });

module.exports = [
  // A component property bound to an object: the view patched the page
  // data in place, so the old and the new value compared equal.
  {
    seed: 1,
    qvml: '<card-a item="{{list[0]}}"/>',
    components: [{ name: 'card-a', qvml: '<text>{{item.name}} {{summary}}</text>' }],
    data: { list: [ROW(1, 'a', false)] },
    steps: [{ set: { 'list[0].name': 'Renamed' } }, { set: { list: [ROW(1, 'New', false)] } }]
  },
  // The same for an array property, seen through a condition on each item.
  {
    seed: 20287,
    qvml: '<card-a items="{{list}}"/>',
    components: [{ name: 'card-a', qvml: '<view qv:for="{{items}}" qv:if="{{item.done}}"/>' }],
    data: { list: [ROW(2, 'b', false), ROW(3, 'a', true), ROW(1, 'b', false)] },
    steps: [{ set: { 'list[1].done': false } }]
  },
  // A qv:for over an object follows its members' new order.
  {
    seed: 20388,
    qvml: '<view qv:for="{{map}}">{{index}}</view>',
    components: [],
    data: { words: ['z', 'w'] },
    steps: [
      { set: { 'words[0]': '', map: { k2: { name: 'a' } } } },
      { set: { map: { k3: { name: 'Tea' }, k1: { name: 'a' }, k2: { name: '' } } } }
    ]
  },
  // Unkeyed siblings paired across template elements: the card of a branch
  // that went kept the object the other card's tag never gave it.
  {
    seed: 900257,
    qvml: '<view qv:if="{{flag}}"><card-a item="{{obj}}"/></view><view><card-a/></view>',
    components: [{ name: 'card-a', qvml: '{{summary}}' }],
    data: { flag: true },
    steps: [{ set: { flag: false, obj: { name: '', tags: [], count: 1 } } }]
  },
  // A card that comes while its page is covered hears the page shown.
  {
    seed: 20339,
    qvml: '<view qv:for="{{list}}"><card-a/></view>',
    components: [{ name: 'card-a', qvml: '' }],
    data: {},
    steps: [{ navigate: 'coverAndChange', set: { 'list[0].done': false, title: '' } }]
  },
  // A data attribute bound to nothing shows empty on a new element too,
  // not only on one that showed a value before.
  {
    seed: 20297,
    qvml: '<template name="row"><view data-v="{{name}}"/></template>\n<template is="row" data="{{...list[0]}}"/>\n',
    components: [{ name: 'card-a', qvml: '' }],
    data: {},
    steps: [{ set: { list: [ROW(3, 'a', false), ROW(782, '', false)], 'list[1].name': '' } }, { set: { list: [] } }]
  }
];
