// The files of one store: an ordered map from virtual path to bytes, with a
// hash index of its keys beside it, so that an exact lookup costs the same
// for a hundred entries as for a hundred thousand.
//
// The index is laid out for a store far larger than the caches.  A slot is
// 8 bytes (a fingerprint of the key's hash and where the key's record
// lies), and the records lie in one compact arena owned by the index, not
// wherever the map's nodes were allocated: a record holds the key, its
// entry and, once the map is sealed, where the entry's bytes are and how
// many.  So a lookup of a sealed map reads one slot, one record and then
// the bytes themselves, and never the map's node.  Late entries (below) are
// indexed the same way, so a key the index lacks is known missing when its
// run of slots ends.  A lookup allocates nothing.
//
// The index cannot be flooded by a package whose names were chosen to
// collide.  Each map draws its own seed, which scatters the buckets, and a
// lookup probes at most kMaxProbes slots: a key that found no free slot
// within that run is simply not indexed, and a lookup that runs out of
// probes asks the ordered maps instead.  So every lookup costs at most
// kMaxProbes key comparisons plus one ordered search, however the names
// collide.
//
// A map that other threads read can still gain entries, but only late ones:
// keys reserved while the map was filled (a page's style cache entry), whose
// bytes a request publishes later, once, with a compare-exchange.  Once the
// map is sealed the ordered maps and the index never change, so a lookup
// takes no lock and never waits, and a publisher waits for nobody.
#ifndef QVAPKG_CONTENT_FILE_MAP_H_
#define QVAPKG_CONTENT_FILE_MAP_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvapkg {

using Bytes = std::vector<std::uint8_t>;

class FileMap {
 public:
  // Keys are byte strings ordered byte-wise (unsigned), compared
  // case-sensitively and stored exactly as written: no normalisation.
  using Entries = std::map<std::string, Bytes>;
  using value_type = Entries::value_type;
  using iterator = Entries::iterator;
  using const_iterator = Entries::const_iterator;

  // Probes a lookup makes before it asks the ordered map.
  static constexpr std::size_t kMaxProbes = 32;

  FileMap();
  // A map with a chosen seed, for tests that place keys on purpose.
  explicit FileMap(std::uint64_t seed) : seed_(seed) {}
  FileMap(std::initializer_list<value_type> entries);
  FileMap(const FileMap& other);
  FileMap& operator=(const FileMap& other);
  // The map's nodes and the names move with it, so the index stays good.
  FileMap(FileMap&& other) noexcept = default;
  FileMap& operator=(FileMap&& other) noexcept = default;

  // The entry stored under exactly this key, or null; the hashed lookup.
  // Good until the entry is erased or the map cleared.
  const value_type* FindEntry(const std::string& key) const;
  // On a hit, sets bytes to those of the entry that FindEntry finds and
  // returns true; on a miss returns false.  In a sealed map they are read
  // from the index itself, without reaching the entry.  (An out-parameter:
  // a returned view would pass through memory on every request.)
  bool FindBytes(const std::string& key,
                 std::span<const std::uint8_t>& bytes) const;
  // The same answer from the ordered map alone, the reference that the
  // hashed lookup must equal.
  const value_type* FindEntryOrdered(const std::string& key) const;

  // What the index files the key under; its low bits pick the first slot.
  std::uint64_t HashOf(const std::string& key) const;

  // Reserves a late entry under key: lookups find nothing there until
  // Publish gives it bytes.  Nothing happens for a key already stored or
  // reserved.  Only while the map is filled, before Seal.
  void ReserveLate(const std::string& key);
  // From here on (until clear) the map may be read by several threads at
  // once while Publish runs; no other member that changes the map may be
  // called, and no stored entry's bytes may change (the index tells where
  // they are).
  void Seal();
  bool sealed() const { return sealed_; }

  // Stores bytes under key, for a map that other threads may be reading.  A
  // reserved key gets them unless a racing call gave it bytes first: the
  // bytes the key then holds are returned, these or the earlier ones.  A key
  // that is not reserved is refused (null) in a sealed map, and inserted as
  // by insert_or_assign in one that is not.  Throws std::bad_alloc, the map
  // unchanged, when the entry cannot be made.
  const Bytes* Publish(const std::string& key, Bytes bytes);

  // The map primitives.  A new key is indexed as it is inserted; erase
  // rebuilds the whole index (stores lose entries only by being cleared, so
  // only tests erase).
  Bytes& operator[](const std::string& key);
  void insert_or_assign(std::string key, Bytes bytes);
  const Bytes& at(const std::string& key) const;
  std::size_t count(const std::string& key) const;
  iterator find(const std::string& key) { return entries_.find(key); }
  const_iterator find(const std::string& key) const {
    return entries_.find(key);
  }
  void erase(const_iterator position);
  void clear();

  // The entries stored by the primitives; late entries are not counted or
  // walked, only found.
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Walks in key order.  The values may be changed; the keys may not.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Equal entries and equal published late entries.
  friend bool operator==(const FileMap& a, const FileMap& b);

 private:
  // Names the record of an entry of the map, or of a late entry.
  struct Slot {
    std::uint32_t fingerprint = 0;  // the hash's high half
    // Where the key's record starts in names_, in words, plus one; 0: the
    // slot is free.
    std::uint32_t name = 0;
  };

  // A reserved key's bytes, null until published.  The map owns what it
  // points to.
  struct LateEntry {
    LateEntry() = default;
    LateEntry(const LateEntry&) = delete;
    LateEntry& operator=(const LateEntry&) = delete;
    ~LateEntry() { delete published.load(std::memory_order_relaxed); }
    std::atomic<const value_type*> published{nullptr};
  };
  using LateEntries = std::map<std::string, LateEntry>;

  // The published late entry under key, or null.
  const value_type* FindLate(const std::string& key) const;
  void CopyLateEntries(const FileMap& other);

  // The slot that indexes key, or null; ran_out is set when the probes ran
  // out first (the key may then be stored all the same).
  const Slot* FindSlot(const std::string& key, bool& ran_out) const;
  // A slot's key, what it points to, and what a lookup that matched it
  // answers.
  std::string_view NameOf(const Slot& slot) const;
  bool IsLate(const Slot& slot) const;
  const void* TargetOf(const Slot& slot) const;
  const value_type* Resolve(const Slot& slot) const;
  // The bytes that a stored entry's slot recorded when it was filled or the
  // map sealed.
  std::span<const std::uint8_t> RecordedBytes(const Slot& slot) const;
  void RecordBytes(std::size_t record, const Bytes& bytes);
  void RecordTarget(std::size_t record, const void* target);

  // Indexes an entry (or late entry) just inserted, growing the index first
  // when it would be more than half full.  Never throws: an index that
  // cannot grow is dropped, and lookups take the ordered search until it is
  // rebuilt.
  void IndexNew(const std::string& key, const void* target, bool late);
  // Files key in its run.  A stored entry takes over the slot of a late one
  // of the same key, as the ordered lookup prefers it; a late entry whose
  // key is stored already is left out.  Throws std::bad_alloc.
  void Place(const std::string& key, const void* target, bool late);
  // Writes key's name into the arena and the free slot to it.  Throws
  // std::bad_alloc.
  void Fill(Slot& slot, const std::string& key, std::uint32_t fingerprint,
            const void* target, bool late);
  // Indexes every entry afresh in at least twice as many slots.
  void Rebuild();
  void DropIndex();

  Entries entries_;
  // A power of two in size, or empty: then every lookup is ordered.
  std::vector<Slot> slots_;
  // The indexed keys, each a record of words: the key's size shifted left
  // once, with the low bit set for a late entry; the entry or late entry;
  // the address and the size of a stored entry's bytes; then the key's
  // bytes, padded to a word.
  std::vector<std::uint64_t> names_;
  std::uint64_t seed_;
  // Reserved before Seal and never changed in shape after it; usually one
  // per page.
  LateEntries late_;
  bool sealed_ = false;
};

}  // namespace qvapkg

#endif  // QVAPKG_CONTENT_FILE_MAP_H_
