#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/<target>/.

Run it again after changing a seed; files that libFuzzer added stay as they
are.  Seeds are named seed-*.
"""
import json
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def be32(value):
    return struct.pack(">I", value & 0xFFFFFFFF)


def package(entries, file_count=None):
    """A well-formed package: header, index, then the contents end to end."""
    entries = [(n.encode() if isinstance(n, str) else n,
                c.encode() if isinstance(c, str) else c) for n, c in entries]
    index_size = sum(12 + len(name) for name, _ in entries)
    body_size = sum(len(content) for _, content in entries)
    out = bytearray(b"\xBE" + be32(1) + be32(index_size) + be32(body_size) +
                    b"\xED")
    out += be32(len(entries) if file_count is None else file_count)
    offset = 18 + index_size
    for name, content in entries:
        out += be32(len(name)) + name + be32(offset) + be32(len(content))
        offset += len(content)
    for _, content in entries:
        out += content
    return bytes(out)


APP_CONFIG = json.dumps({
    "pages": ["pages/index/index", "pages/log/log"],
    "entryPagePath": "pages/index/index.html",
    "window": {"navigationBarTitleText": "Demo"},
    "tabBar": {"position": "top", "list": [
        {"pagePath": "pages/index/index.html", "iconData": "AAAA",
         "selectedIconData": "BBBB", "text": "Home"},
        {"pagePath": "pages/log/log", "iconPath": "a.png"}]},
    "page": {"pages/index/index.html": {"window": {"enablePullDownRefresh": True}},
             "pages/log/log": None},
    "appid": "app123",
})

PAGE_HTML = "<div>x</div><script>var a=1;</script><script src='x.js'></script><script>var b=2;</script>"

FULL_APP = [
    ("/app-config.json", APP_CONFIG),
    ("/app-service.js", "App({});"),
    ("/pages/index/index.html", PAGE_HTML),
    ("/pages/index/index.js", "Page({});"),
    ("/pages/log/log.html", "<script>log()</script>"),
    ("/page-frame.js", "var frame=1"),
    ("/app-qvss.js", "var style=1"),
    ("/images/logo.png", b"\x89PNG\r\n\x1a\n"),
]


def parse_package_seeds():
    valid = package([("/app-config.json", "{}"), ("/a.js", "alert(1)")])
    wrapped = bytearray(package([("/a", "xy")]))
    wrapped[18 + 4 + 2:18 + 4 + 2 + 8] = be32(0xFFFFFFFF) + be32(2)
    overlapping = bytearray(package([("/a", "xyz"), ("/b", "")]))
    overlapping[18 + 4 + 2:18 + 4 + 2 + 8] = be32(0) + be32(18)
    return {
        "empty": b"",
        "short": valid[:17],
        "header-only": package([]),
        "wrong-first-marker": b"\xBF" + valid[1:],
        "wrong-second-marker": valid[:13] + b"\xEE" + valid[14:],
        "two-entries": valid,
        "duplicate-names": package([("/a", "1"), ("/a", "2")]),
        "nul-in-name": package([("/a\0b", "z"), ("", "empty name")]),
        "count-beyond-index": package([("/a", "1")], file_count=5),
        "truncated-index": valid[:30],
        "wrapping-range": bytes(wrapped),
        "range-over-header": bytes(overlapping),
        "full-app": package(FULL_APP),
    }


def open_url_seeds():
    requests = "\n".join([
        "/", "/appservice", "/app-service.js", "/app/pages/index/index.qvml",
        "/app/pages/log/log", "/app/pages/index/index.html",
        "/app/css/app.css", "/images/loading.gif", "pages\\index\\index.js",
        "../app-config.json", "/app/app/x.js", "/APPSERVICE"]) + "\n\n"
    frame_html = FULL_APP + [("/page-frame.html", "<script>f()</script>")]
    return {
        "full-app-default-requests": b"\n" + package(FULL_APP),
        "full-app-every-kind": requests.encode() + package(FULL_APP),
        "page-frame-html": requests.encode() + package(frame_html),
        "no-config": b"\n" + package([("/a.js", "1")]),
        "config-not-json": b"\n" + package([("/app-config.json", "// x\n{}")]),
        "config-array": b"\n" + package([("/app-config.json", "[1,2]")]),
        "config-odd-types": b"\n" + package([("/app-config.json", json.dumps({
            "pages": "x", "tabBar": "s", "window": 3, "page": [1],
            "entryPagePath": {"a": 1}}))]),
        "own-template": b"/app/pages/index/index\n\n" + package(FULL_APP + [
            ("/template/view.html", "{{= _.path}}{{if _.x}}{{/}}")]),
        "not-a-package": b"\nhello",
        "empty-package": b"\n",
    }


def app_config_seeds():
    return {
        "full": APP_CONFIG.encode(),
        "pages-only": b'{"pages":["pages/index/index","pages/log/log"]}',
        "empty-object": b"{}",
        "array-root": b"[1,2,3]",
        "scalar-root": b"5",
        "leading-comment": b"// c\n{}",
        "trailing-text": b'{"pages":["a"]} trailing',
        "global-window": b'{"global":{"window":{"navigationBarTitleText":"T"}}}',
        "odd-types": json.dumps({
            "entryPagePath": 5, "tabBar": {"list": [None, {"pagePath": 3,
            "iconData": True}, "s"]}, "window": None, "page": {"a.html": None,
            "b": {}, "c.html": {"window": {"x": 1}}}, "debug": None,
            "projectConfig": {"Setting": {"MaxCodeSize": 8}, "Network": None},
            "appserviceConfig": {}, "userInfo": {"name": "x"}}).encode(),
        "object-entry": b'{"entryPagePath":{"a":1}}',
        "string-tabbar": b'{"tabBar":"s"}',
        "pages-not-array": b'{"pages":{"a":1}}',
        "deep-63": b'{"a":' + b"[" * 62 + b"]" * 62 + b"}",
        "deep-65": b'{"a":' + b"[" * 64 + b"]" * 64 + b"}",
        "brackets-in-strings": b'{"a":"[[[{{{\\"[[","b":[/* [[ */1]}',
        "unicode": b'{"appname":"\\u00e9\\ud83d\\ude00 \xe6\x97\xa5","x":"\\u0000","y":"\\ud800"}',
        "numbers": b'{"a":1e400,"b":-0,"c":18446744073709551616,"d":1.5e-400}',
    }


def template_seed(name, value, text):
    return name.encode() + b"\0" + value.encode() + b"\0" + text.encode()


def template_engine_seeds():
    return {
        "insertion": template_seed("version", "V", "a {{= _.version}} b"),
        "forms": template_seed("v", "1", "{{=_.v}}{{ =_.v}}{{ = _.v}}{{if =_.v}}"),
        "empty-head": template_seed("version", "V", "{{_.version}}"),
        "spaces-head": template_seed("v", "V", "{{= _.v}}{{  _.v}}{{= _.v}}"),
        "tab-head": template_seed("v", "V", "{{=\t_.v}}"),
        "malformed": template_seed("v", "V", "{{= if _.v}}{{==_.v}}{{ifif _.v}}{{i _.v}}"),
        "section-true": template_seed("topBar", "true",
                                      "{{if _.topBar}}tabbar-root-top{{/}}"),
        "section-false": template_seed("topBar", "True",
                                       "{{if _.topBar}}x{{/}}"),
        "unterminated-section": template_seed("s", "true", "{{if _.s}}body"),
        "bare-key": template_seed("k", "V", "_.k}} and _.k}}"),
        "nested-sections": template_seed(
            "a", "true", "{{if _.a}}1{{if _.b}}2{{/}}3{{/}}"),
        "self-value": template_seed("v", "{{= _.v}}", "{{= _.v}}{{= _.v}}"),
        "empty-name": template_seed("", "V", "{{= _.}}"),
        "scripts": template_seed("p", "x", "<script>A</script><script src=x>"
                                 "</script><script>B</script><script>C"),
        "script-case": template_seed("p", "x", "<SCRIPT>a</SCRIPT><script></script>"),
        "no-script": template_seed("p", "x", "plain text"),
        "bom": b"v\0V\0\xef\xbb\xbf{{= _.v}}",
    }


def qvml_compile_seeds():
    page = """<view class="page {{dark ? 'dark' : ''}}">
  <!-- a list -->
  <view qv:for="{{todos}}" qv:for-item="todo" qv:key="id" bindtap="onTap">
    <text>{{todo.title}} &amp; {{todo.done ? "done" : "open"}}</text>
  </view>
  <view qv:if="{{a < b}}">a</view><view qv:elif="{{b}}"/><view qv:else>c</view>
  <input value="{{draft}}" bindinput="onInput"/><icon type="x"/>
</view>
"""
    return {
        "page": page.encode(),
        "component": b'<card title="{{t}}"><slot/></card><template name="row">'
                     b'<text>{{x}}</text></template><template is="row" data="{{...item, i}}"/>'
                     b'<include src="common/head.qvml"/><import src="/tpl"/>',
        "expression": b"a.b[c] + (d - -e) * 1.5e3 % f ? [g, 'h\\'i'] : !j && k !== null",
        "nested-elements-257": b"<view>" * 257 + b"</view>" * 257,
        "nested-parentheses-65": b"<text>{{" + b"(" * 65 + b"a" + b")" * 65 + b"}}</text>",
        "conditional-chain": b"{{" + b"a ? b : " * 70 + b"c}}",
        "unclosed": b"<view><text>{{a</text>",
        "entities": b"<text>&lt;&gt;&quot;&apos;&nbsp;&copy;</text>",
        "lines": b"\n\n  <view\n  class='x'\n  bad=>\n",
    }


def package_index_seeds():
    return parse_package_seeds()


def write(target, seeds):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    write("parse_package", parse_package_seeds())
    write("open_url", open_url_seeds())
    write("app_config", app_config_seeds())
    write("template_engine", template_engine_seeds())
    write("qvml_compile", qvml_compile_seeds())
    write("package_index", package_index_seeds())
