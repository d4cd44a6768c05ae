// The language and the title of each document of the app: the templates
// fix a language attribute of their own and carry no title, so the
// runtime sets both when a frame starts. The language is the app's
// "language" setting (app.json), "en" when it has none, so that a screen
// reader reads the app with the right voice.

const DEFAULT_APP_LANGUAGE = 'en';

/**
 * The app's language, as a language tag ("en", "de-CH", "zh-Hans").
 * @param {object} config the app's configuration, or null
 * @returns {string} its "language" member when that is a language tag,
 *   else DEFAULT_APP_LANGUAGE (with a message when the setting is not one)
 */
function appLanguage(config) {
  const given = config ? config.language : undefined;
  if (typeof given === 'string' && /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/.test(given)) return given;
  if (given !== undefined && given !== null) {
    console.error('[qv] app.json "language" ' + JSON.stringify(given) + ' is not a language tag (such as "en" or "pt-BR"); using "' +
      DEFAULT_APP_LANGUAGE + '"');
  }
  return DEFAULT_APP_LANGUAGE;
}

/**
 * Gives a document the app's language and a title.
 * @param {Document} doc
 * @param {object} config the app's configuration, or null
 * @param {string} title
 */
function describeDocument(doc, config, title) {
  doc.documentElement.lang = appLanguage(config);
  doc.title = title;
}
