#include "content/file_map.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <span>
#include <stdexcept>
#include <string_view>

namespace qvapkg {
namespace {

constexpr std::size_t kMinimumSlots = 16;

// The finaliser of splitmix64: every input bit moves every output bit.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// A fresh seed for every map: the process's own random seed, drawn once,
// mixed with a count of the maps made so far.  The clock joins in because
// some runtimes give a random_device that repeats from run to run.
std::uint64_t NextSeed() {
  static const std::uint64_t process_seed = [] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ Mix(now);
  }();
  static std::atomic<std::uint64_t> maps{0};
  return Mix(process_seed + maps.fetch_add(1, std::memory_order_relaxed) *
                                0x9e3779b97f4a7c15ULL);
}

}  // namespace

FileMap::FileMap() : seed_(NextSeed()) {}

FileMap::FileMap(std::initializer_list<value_type> entries)
    : entries_(entries), seed_(NextSeed()) {
  Rebuild();
}

FileMap::FileMap(const FileMap& other)
    : entries_(other.entries_), seed_(NextSeed()), sealed_(other.sealed_) {
  CopyLateEntries(other);
  Rebuild();
}

FileMap& FileMap::operator=(const FileMap& other) {
  if (this != &other) {
    FileMap copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::uint64_t FileMap::HashOf(const std::string& key) const {
  // Keys whose standard hashes are equal collide whatever the seed; the
  // probe limit bounds what that costs.
  return Mix(std::hash<std::string_view>{}(key) ^ seed_);
}

// A record's words: header, entry, bytes' address, bytes' size, then the
// key.
constexpr std::size_t kTargetWord = 1;
constexpr std::size_t kAddressWord = 2;
constexpr std::size_t kSizeWord = 3;
constexpr std::size_t kKeyWord = 4;

std::string_view FileMap::NameOf(const Slot& slot) const {
  const std::uint64_t* record = names_.data() + (slot.name - 1);
  return {reinterpret_cast<const char*>(record + kKeyWord),
          static_cast<std::size_t>(record[0] >> 1)};
}

bool FileMap::IsLate(const Slot& slot) const {
  return (names_[slot.name - 1] & 1) != 0;
}

const void* FileMap::TargetOf(const Slot& slot) const {
  const void* target = nullptr;
  std::memcpy(&target, names_.data() + (slot.name - 1) + kTargetWord,
              sizeof target);
  return target;
}

void FileMap::RecordTarget(std::size_t record, const void* target) {
  std::memcpy(&names_[record + kTargetWord], &target, sizeof target);
}

const FileMap::value_type* FileMap::Resolve(const Slot& slot) const {
  if (!IsLate(slot)) return static_cast<const value_type*>(TargetOf(slot));
  return static_cast<const LateEntry*>(TargetOf(slot))
      ->published.load(std::memory_order_acquire);
}

std::span<const std::uint8_t> FileMap::RecordedBytes(const Slot& slot) const {
  const std::uint64_t* record = names_.data() + (slot.name - 1);
  const std::uint8_t* data = nullptr;
  std::memcpy(&data, record + kAddressWord, sizeof data);
  return {data, static_cast<std::size_t>(record[kSizeWord])};
}

void FileMap::RecordBytes(std::size_t record, const Bytes& bytes) {
  const std::uint8_t* data = bytes.data();
  std::memcpy(&names_[record + kAddressWord], &data, sizeof data);
  names_[record + kSizeWord] = bytes.size();
}

// Inlined into both lookups, which run on every request.
inline const FileMap::Slot* FileMap::FindSlot(const std::string& key,
                                              bool& ran_out) const {
  ran_out = false;
  const std::uint64_t hash = HashOf(key);
  const auto fingerprint = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  for (std::size_t probe = 0; probe < kMaxProbes; ++probe) {
    const Slot& slot = slots_[at];
    // Keys are never removed from the index one by one, so a free slot
    // ends the run that the key would have been placed in.
    if (slot.name == 0) return nullptr;
    if (slot.fingerprint == fingerprint && NameOf(slot) == key) return &slot;
    at = (at + 1) & mask;
  }
  ran_out = true;
  return nullptr;
}

const FileMap::value_type* FileMap::FindEntry(const std::string& key) const {
  if (slots_.empty()) return FindEntryOrdered(key);
  bool ran_out = false;
  if (const Slot* slot = FindSlot(key, ran_out)) return Resolve(*slot);
  return ran_out ? FindEntryOrdered(key) : nullptr;
}

bool FileMap::FindBytes(const std::string& key,
                        std::span<const std::uint8_t>& bytes) const {
  const value_type* entry = nullptr;
  if (slots_.empty()) {
    entry = FindEntryOrdered(key);
  } else {
    bool ran_out = false;
    if (const Slot* slot = FindSlot(key, ran_out)) {
      if (sealed_ && !IsLate(*slot)) {
        bytes = RecordedBytes(*slot);
        return true;
      }
      entry = Resolve(*slot);
    } else if (ran_out) {
      entry = FindEntryOrdered(key);
    }
  }
  if (entry == nullptr) return false;
  bytes = entry->second;
  return true;
}

void FileMap::Seal() {
  // From here on no stored entry's bytes change, so the records may tell
  // where they are.
  for (const Slot& slot : slots_) {
    if (slot.name != 0 && !IsLate(slot)) {
      RecordBytes(slot.name - 1,
                  static_cast<const value_type*>(TargetOf(slot))->second);
    }
  }
  // The arena grew by doubling while the map was filled; a sealed map keeps
  // it for as long as it is read.  (The slots name records by offset, so
  // the move is safe; a failed shrink keeps the arena as it is.)
  try {
    names_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
  }
  sealed_ = true;
}

const FileMap::value_type* FileMap::FindEntryOrdered(
    const std::string& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? FindLate(key) : &*it;
}

const FileMap::value_type* FileMap::FindLate(const std::string& key) const {
  if (late_.empty()) return nullptr;
  const auto it = late_.find(key);
  if (it == late_.end()) return nullptr;
  return it->second.published.load(std::memory_order_acquire);
}

void FileMap::ReserveLate(const std::string& key) {
  if (entries_.contains(key)) return;
  const auto [it, inserted] = late_.try_emplace(key);
  if (inserted) IndexNew(it->first, &it->second, true);
}

const Bytes* FileMap::Publish(const std::string& key, Bytes bytes) {
  const auto it = late_.find(key);
  if (it == late_.end()) {
    if (sealed_) return nullptr;
    const auto [stored, inserted] =
        entries_.insert_or_assign(key, std::move(bytes));
    if (inserted) IndexNew(stored->first, &*stored, false);
    return &stored->second;
  }
  std::atomic<const value_type*>& published = it->second.published;
  const value_type* earlier = published.load(std::memory_order_acquire);
  if (earlier != nullptr) return &earlier->second;
  auto* entry = new value_type(key, std::move(bytes));
  if (published.compare_exchange_strong(earlier, entry,
                                        std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    return &entry->second;
  }
  delete entry;
  return &earlier->second;
}

void FileMap::CopyLateEntries(const FileMap& other) {
  for (const auto& [key, late] : other.late_) {
    LateEntry& copy = late_[key];
    if (const value_type* entry =
            late.published.load(std::memory_order_acquire)) {
      copy.published.store(new value_type(*entry), std::memory_order_relaxed);
    }
  }
}

bool operator==(const FileMap& a, const FileMap& b) {
  if (a.entries_ != b.entries_ || a.late_.size() != b.late_.size()) {
    return false;
  }
  auto other = b.late_.begin();
  for (const auto& [key, late] : a.late_) {
    const FileMap::value_type* mine =
        late.published.load(std::memory_order_acquire);
    const FileMap::value_type* theirs =
        other->second.published.load(std::memory_order_acquire);
    if (key != other->first || (mine == nullptr) != (theirs == nullptr) ||
        (mine != nullptr && mine->second != theirs->second)) {
      return false;
    }
    ++other;
  }
  return true;
}

Bytes& FileMap::operator[](const std::string& key) {
  const auto [it, inserted] = entries_.try_emplace(key);
  if (inserted) IndexNew(it->first, &*it, false);
  return it->second;
}

void FileMap::insert_or_assign(std::string key, Bytes bytes) {
  const auto [it, inserted] =
      entries_.insert_or_assign(std::move(key), std::move(bytes));
  if (inserted) IndexNew(it->first, &*it, false);
}

const Bytes& FileMap::at(const std::string& key) const {
  const value_type* entry = FindEntry(key);
  if (entry == nullptr) throw std::out_of_range("FileMap::at");
  return entry->second;
}

std::size_t FileMap::count(const std::string& key) const {
  return FindEntry(key) == nullptr ? 0 : 1;
}

void FileMap::erase(const_iterator position) {
  DropIndex();  // before its pointer to the erased entry dangles
  entries_.erase(position);
  Rebuild();
}

void FileMap::clear() {
  entries_.clear();
  late_.clear();
  DropIndex();
  sealed_ = false;
}

void FileMap::DropIndex() {
  slots_ = {};
  names_ = {};
}

void FileMap::IndexNew(const std::string& key, const void* target, bool late) {
  if ((entries_.size() + late_.size()) * 2 > slots_.size()) {
    Rebuild();  // indexes the new entry with the others
    return;
  }
  try {
    Place(key, target, late);
  } catch (const std::bad_alloc&) {
    DropIndex();
  }
}

void FileMap::Place(const std::string& key, const void* target, bool late) {
  const std::uint64_t hash = HashOf(key);
  const auto fingerprint = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  // Only a map with late entries can hold a key twice, once stored and once
  // late.
  const bool may_hold_twice = !late_.empty();
  for (std::size_t probe = 0; probe < kMaxProbes; ++probe) {
    Slot& slot = slots_[at];
    if (slot.name == 0) {
      Fill(slot, key, fingerprint, target, late);
      return;
    }
    if (may_hold_twice && slot.fingerprint == fingerprint &&
        NameOf(slot) == key) {
      if (late) return;
      names_[slot.name - 1] &= ~std::uint64_t{1};
      RecordBytes(slot.name - 1, static_cast<const value_type*>(target)->second);
      RecordTarget(slot.name - 1, target);
      return;
    }
    at = (at + 1) & mask;
  }
  // A full run: left to the ordered maps, where every lookup that runs the
  // same probes ends.
}

void FileMap::Fill(Slot& slot, const std::string& key,
                   std::uint32_t fingerprint, const void* target, bool late) {
  constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
  const std::size_t record = names_.size();
  const std::size_t words =
      kKeyWord + (key.size() + kWordBytes - 1) / kWordBytes;
  // A slot can name no record past 2^32 - 1 words.
  if (record + words >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  names_.resize(record + words);
  names_[record] = (static_cast<std::uint64_t>(key.size()) << 1) | (late ? 1 : 0);
  RecordTarget(record, target);
  if (!late) RecordBytes(record, static_cast<const value_type*>(target)->second);
  std::memcpy(names_.data() + record + kKeyWord, key.data(), key.size());
  slot = {fingerprint, static_cast<std::uint32_t>(record + 1)};
}

void FileMap::Rebuild() {
  const std::size_t entry_count = entries_.size() + late_.size();
  std::size_t slot_count = kMinimumSlots;
  while (slot_count < entry_count * 2) slot_count *= 2;
  try {
    DropIndex();
    slots_.resize(slot_count);
    // Stored entries first, so that a late entry of the same key is left
    // out, as it is shadowed.
    for (const value_type& entry : entries_) {
      Place(entry.first, &entry, false);
    }
    for (const auto& [key, late] : late_) Place(key, &late, true);
  } catch (const std::bad_alloc&) {
    // Without an index every lookup takes the ordered search; a later
    // insert tries again.
    DropIndex();
  }
}

}  // namespace qvapkg
