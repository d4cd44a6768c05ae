/*
 * Builds the texts of a small two-page notes app in memory and returns them as pairs of path and
 * content, without writing to disk. The texts are constants apart from app.json, which receives
 * the title, and the two type-checking files, which are generated only when declarations are
 * given. The constants depend on one another by name: page paths, style classes, handler names and
 * the storage keys 'notes' and 'launches' recur across them, so a rename in one has to be followed
 * in the others.
 */
#include "commands/starter_app.h"

#include <json/value.h>

#include "commands/type_declarations.h"
#include "compiler/script_text.h"

namespace qvapkg::tool {
namespace {

// Not valid JSON until @TITLE@ is replaced: the mark stands without quotes because the replacement
// brings its own. Each "pagePath" of a tab must repeat an entry of "pages" exactly, or the app
// compiler rejects the tab.
constexpr const char* kAppJson = R"({
  "pages": [
    "pages/notes/notes",
    "pages/about/about"
  ],
  "language": "en",
  "window": {
    "navigationBarTitleText": @TITLE@,
    "navigationBarBackgroundColor": "#3a5ccc",
    "navigationBarTextStyle": "white",
    "backgroundColor": "#f5f6fa"
  },
  "tabBar": {
    "color": "#656a73",
    "selectedColor": "#3a5ccc",
    "backgroundColor": "#ffffff",
    "list": [
      { "pagePath": "pages/notes/notes", "text": "Notes" },
      { "pagePath": "pages/about/about", "text": "About" }
    ]
  }
}
)";

// On the first launch storage holds no count, so "|| 0" makes it 0 + 1 = 1. The About page reads
// the same 'launches' key.
constexpr const char* kAppJs = R"(// Runs once, before the first page opens.
App({
  onLaunch() {
    const launches = (qv.getStorageSync('launches') || 0) + 1;
    qv.setStorageSync('launches', launches);
    console.log('launch number', launches);
  }
});
)";

constexpr const char* kAppQvss = R"(/* Styles every page shares.  750rpx is the width of the screen. */
.page { min-height: 100vh; padding: 32rpx; background: #f5f6fa; }
.card {
  background: #fff;
  border-radius: 16rpx;
  padding: 24rpx 32rpx;
  margin-bottom: 24rpx;
  box-shadow: 0 2rpx 8rpx rgba(20, 30, 60, 0.08);
}
.muted { color: #656a73; }
)";

// Anything in storage that is not an array counts as no notes, so callers can use array methods at
// once. nextId takes the highest id plus one: ids 1 and 3 give 4, and an empty list gives 1.
constexpr const char* kNotesStore = R"(// The notes as kept in storage: [{id, text, done}].
const KEY = 'notes';

export function loadNotes() {
  const stored = qv.getStorageSync(KEY);
  return Array.isArray(stored) ? stored : [];
}

export function saveNotes(notes) {
  qv.setStorageSync(KEY, notes);
}

export function nextId(notes) {
  return notes.reduce((max, note) => Math.max(max, note.id), 0) + 1;
}
)";

// Each change builds a new array, saves it and then passes it to show(), which sets the list and
// the count of open notes together. A handler that set notes by itself would leave "left" stale.
constexpr const char* kNotesJs = R"(import { loadNotes, saveNotes, nextId } from '../../utils/notes.js';

Page({
  data: { notes: [], draft: '', left: 0 },

  onLoad() {
    this.show(loadNotes());
  },

  show(notes) {
    this.setData({ notes, left: notes.filter((note) => !note.done).length });
  },

  onDraft(event) {
    this.setData({ draft: event.detail.value });
  },

  onAdd() {
    const text = this.data.draft.trim();
    if (!text) {
      qv.showToast({ title: 'Write something first', icon: 'none' });
      return;
    }
    const notes = this.data.notes.concat({ id: nextId(this.data.notes), text, done: false });
    saveNotes(notes);
    this.show(notes);
    this.setData({ draft: '' });
  },

  onToggle(event) {
    const id = event.currentTarget.dataset.id;
    const notes = this.data.notes.map((note) => (note.id === id ? { ...note, done: !note.done } : note));
    saveNotes(notes);
    this.show(notes);
  },

  onClearDone() {
    const notes = this.data.notes.filter((note) => !note.done);
    saveNotes(notes);
    this.show(notes);
  }
});
)";

// data-id is what onToggle reads back as dataset.id. The footer appears once at least one note is
// done: with 3 notes and left at 2 it reads "2 of 3 open".
constexpr const char* kNotesQvml = R"(<view class="page">
  <view class="card add-row">
    <input class="add-input" placeholder="A new note" value="{{draft}}" bindinput="onDraft"/>
    <button class="add-button" type="primary" size="mini" bindtap="onAdd">Add</button>
  </view>
  <view qv:if="{{notes.length === 0}}" class="empty muted">No notes yet. Add one above.</view>
  <view qv:for="{{notes}}" qv:key="id" class="card note {{item.done ? 'done' : ''}}"
        data-id="{{item.id}}" bindtap="onToggle">
    <icon type="{{item.done ? 'success' : 'info'}}" size="20"/>
    <text class="note-text">{{item.text}}</text>
  </view>
  <view qv:if="{{notes.length > left}}" class="footer">
    <text class="muted">{{left}} of {{notes.length}} open</text>
    <button size="mini" bindtap="onClearDone">Clear done</button>
  </view>
</view>
)";

constexpr const char* kNotesQvss = R"(.add-row { display: flex; align-items: center; gap: 16rpx; }
.add-button.qv-button-primary { background: #3a5ccc; border-color: #3451b8; }
.add-input { flex: 1; padding: 8rpx 0; }
.note { display: flex; align-items: center; gap: 20rpx; }
.note-text { flex: 1; }
.note.done .note-text { color: #656a73; text-decoration: line-through; }
.empty { text-align: center; padding: 64rpx 0; }
.footer { display: flex; align-items: center; justify-content: space-between; padding: 0 8rpx; }
.footer .qv-button-mini { margin: 0; }
)";

constexpr const char* kNotesJson = R"({ "navigationBarTitleText": "Notes" }
)";

// Reads storage directly under the keys that app.js and utils/notes.js write, with fallbacks for a
// key that was not stored yet.
constexpr const char* kAboutJs = R"(Page({
  data: { launches: 0, notes: 0 },

  onShow() {
    this.setData({
      launches: qv.getStorageSync('launches') || 0,
      notes: (qv.getStorageSync('notes') || []).length
    });
  }
});
)";

constexpr const char* kAboutQvml = R"(<view class="page">
  <view class="card">
    <text class="heading">Your first mini-app</text>
    <text class="muted">Edit the files under pages/ while qvapkg serve --watch runs: every save shows here.</text>
  </view>
  <view class="card stats">
    <view class="stat"><text class="number">{{launches}}</text><text class="muted">launches</text></view>
    <view class="stat"><text class="number">{{notes}}</text><text class="muted">notes stored</text></view>
  </view>
</view>
)";

constexpr const char* kAboutQvss = R"(.heading { display: block; font-size: 36rpx; font-weight: 600; margin-bottom: 12rpx; }
.stats { display: flex; }
.stat { flex: 1; display: flex; flex-direction: column; align-items: center; }
.number { font-size: 56rpx; font-weight: 600; color: #3a5ccc; }
)";

constexpr const char* kAboutJson = R"({ "navigationBarTitleText": "About" }
)";

constexpr const char* kGitignore = R"(node_modules/
*.qvapkg
)";

}  // namespace

std::vector<std::pair<std::string, std::string>> StarterAppFiles(
    const std::string& title, const std::filesystem::path& declarations) {
  std::string app_json = kAppJson;
  const std::string placeholder = "@TITLE@";
  // CompactJson turns the title into a quoted and escaped JSON string, so My "app" becomes "My
  // \"app\"" and cannot end the value early. The mark must stay in kAppJson: without it find gives
  // npos and replace throws std::out_of_range.
  app_json.replace(app_json.find(placeholder), placeholder.size(),
                   compiler::CompactJson(Json::Value(title)));
  // The paths must match the "pages" of kAppJson, and utils/notes.js the relative import in
  // kNotesJs.
  std::vector<std::pair<std::string, std::string>> files = {
      {"app.json", app_json},
      {"app.js", kAppJs},
      {"app.qvss", kAppQvss},
      {"utils/notes.js", kNotesStore},
      {"pages/notes/notes.js", kNotesJs},
      {"pages/notes/notes.qvml", kNotesQvml},
      {"pages/notes/notes.qvss", kNotesQvss},
      {"pages/notes/notes.json", kNotesJson},
      {"pages/about/about.js", kAboutJs},
      {"pages/about/about.qvml", kAboutQvml},
      {"pages/about/about.qvss", kAboutQvss},
      {"pages/about/about.json", kAboutJson},
      {".gitignore", kGitignore},
  };
  if (!declarations.empty()) {
    files.emplace_back("package.json", AppPackageJson(title));
    files.emplace_back("tsconfig.json", AppTsconfig(declarations));
  }
  return files;
}

}  // namespace qvapkg::tool
