#include "platform/hive/hive_compare.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/ascii_case.h"

namespace qvl::hive {

namespace {

using Kind = HiveDifference::Kind;

std::string KeyPathText(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& part : path) text += (text.empty() ? "" : "\\") + part;
  return text;
}

std::string Where(const std::string& path) { return path.empty() ? "(the root key)" : path; }

// A value name as messages show it: a NUL inside it as \0.
std::string Shown(const std::string& name) {
  std::string text;
  for (char c : name) text += c == '\0' ? std::string("\\0") : std::string(1, c);
  return "\"" + text + "\"";
}

// One key as a walk of the tree meets it, depth first, children in the
// order the hive lists them.
struct KeyRecord {
  std::string path;  // the names from the root, joined by "\"; "" for the root
  std::vector<RawValue> values;
  std::size_t children = 0;
  const char* unreadable = nullptr;  // the part of the key the reader cannot read
};

// Walks one hive depth first, one key at a time.
class Steps {
 public:
  explicit Steps(HiveReader& reader) : m_reader(reader) {}

  // The next key; false at the end of the tree, or after a key the reader
  // could not read (handed out with its `unreadable` part).
  bool Produce(KeyRecord* record) {
    if (m_ended) return false;
    if (!m_started) {
      m_started = true;
      HiveReader::Node root;
      if (!m_reader.Root(&root)) {
        *record = {std::string(), {}, 0, "the root key"};
        m_ended = true;
        return true;
      }
      m_pending.push_back({std::move(root), std::string()});
    }
    if (m_pending.empty()) {
      m_ended = true;
      return false;
    }
    Step at = std::move(m_pending.back());
    m_pending.pop_back();
    *record = KeyRecord();
    record->path = at.path;
    if (!m_reader.Values(at.node, &record->values)) {
      record->unreadable = "the values";
    } else if (!m_reader.Children(at.node, &m_children)) {
      record->unreadable = "the subkeys";
    } else {
      record->children = m_children.size();
      for (std::size_t i = m_children.size(); i-- > 0;) {
        std::string name;
        if (!m_reader.Name(m_children[i], &name)) {
          record->unreadable = "a subkey's name";
          break;
        }
        m_pending.push_back(
            {std::move(m_children[i]), at.path.empty() ? name : at.path + "\\" + name});
      }
    }
    if (record->unreadable) m_ended = true;
    return true;
  }

 private:
  struct Step {
    HiveReader::Node node;
    std::string path;
  };
  HiveReader& m_reader;
  std::vector<Step> m_pending;
  std::vector<HiveReader::Node> m_children;
  bool m_started = false;
  bool m_ended = false;
};

// Hands a hive's keys over in order: walked on a thread of its own (the two
// hives of a comparison are then read at once), or as they are asked for.
class Walk {
 public:
  Walk(HiveReader& reader, bool threaded) : m_steps(reader) {
    if (threaded) m_thread = std::thread([this] { Run(); });
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  // The next key; false at the end of the tree.
  bool Next(KeyRecord* record) {
    if (!m_thread.joinable()) return m_steps.Produce(record);
    if (m_taken.empty()) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return !m_ready.empty() || m_done; });
      if (m_ready.empty()) return false;
      m_taken = std::move(m_ready.front());
      m_ready.pop_front();
      std::reverse(m_taken.begin(), m_taken.end());
      m_changed.notify_all();
    }
    *record = std::move(m_taken.back());
    m_taken.pop_back();
    return true;
  }

 private:
  static constexpr std::size_t kBatch = 256;
  // Far enough ahead for a whole real hive (30,000 keys): the walk of the
  // old hive, started early, never waits for the comparison.
  static constexpr std::size_t kBatchesAhead = 1024;

  // False once the reader is told to stop.
  bool Hand(std::vector<KeyRecord>& batch) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_ready.size() < kBatchesAhead || m_stop; });
    if (m_stop) return false;
    m_ready.push_back(std::move(batch));
    batch.clear();
    m_changed.notify_all();
    return true;
  }

  void Run() {
    std::vector<KeyRecord> batch;
    KeyRecord record;
    while (m_steps.Produce(&record)) {
      batch.push_back(std::move(record));
      if (batch.size() == kBatch && !Hand(batch)) return;
    }
    if (!batch.empty() && !Hand(batch)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_changed.notify_all();
  }

  Steps m_steps;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::vector<KeyRecord>> m_ready;
  std::vector<KeyRecord> m_taken;  // the batch being handed out, last key first
  bool m_done = false;
  bool m_stop = false;
  std::thread m_thread;  // last: starts once the rest is made
};

}  // namespace

struct HiveWalk::Keys {
  Keys(HiveReader& reader, bool threaded) : walk(reader, threaded) {}
  Walk walk;
};

HiveWalk::HiveWalk(std::unique_ptr<HiveReader> reader, bool threaded)
    : m_reader(std::move(reader)), m_keys(std::make_unique<Keys>(*m_reader, threaded)) {}
HiveWalk::~HiveWalk() = default;

class HiveComparison {
 public:
  HiveComparison(HiveWalk& before, HiveWalk& now, const std::vector<HiveWrite>& writes)
      : m_before(before.Reader()),
        m_now(now.Reader()),
        m_a(before.m_keys->walk),
        m_b(now.m_keys->walk) {
    for (const HiveWrite& w : writes)
      m_writesByKey[text::AsciiLower(KeyPathText(w.keyPath))].push_back(&w);
  }

  HiveDifference Run() {
    KeyRecord ra, rb;
    for (;;) {
      const bool hasA = m_a.Next(&ra), hasB = m_b.Next(&rb);
      if (!hasA && !hasB) break;
      if (hasA && ra.unreadable) return Unreadable(Kind::OldUnreadable, ra);
      if (hasB && rb.unreadable) return Unreadable(Kind::NewUnreadable, rb);
      if (!hasA) return Differs("key " + Where(rb.path) + " is new");
      if (!hasB) return Differs("key " + Where(ra.path) + " is missing");
      if (ra.path != rb.path)
        return Differs("key " + Where(ra.path) + " is not where it was (" + Where(rb.path) +
                       " is)");
      if (HiveDifference d = CompareValues(ra, rb)) return d;
      if (ra.children != rb.children)
        return Differs("key " + Where(ra.path) + " has " + std::to_string(rb.children) +
                       " subkeys instead of " + std::to_string(ra.children));
    }
    if (m_writtenKeysSeen.size() != m_writesByKey.size())
      return Differs("a written key is not in the new hive");
    return {};
  }

 private:
  HiveDifference Unreadable(Kind kind, const KeyRecord& record) const {
    if (record.path.empty() && std::string(record.unreadable) == "the root key")
      return {kind,
              std::string(kind == Kind::OldUnreadable ? m_before.Library() : m_now.Library()) +
                  " cannot read the root key of " +
                  (kind == Kind::OldUnreadable ? "the hive as it is" : "the new hive")};
    return {kind, std::string(kind == Kind::OldUnreadable ? m_before.Library() : m_now.Library()) +
                      " cannot read " + record.unreadable + " of key " + Where(record.path) +
                      (kind == Kind::OldUnreadable ? " in the hive as it is" : " in the new hive")};
  }
  HiveDifference Differs(const std::string& what) const {
    return {Kind::Differs, std::string(m_now.Library()) + " reads the new hive otherwise: " + what};
  }

  HiveDifference CompareValues(KeyRecord& a, KeyRecord& b) {
    const std::string folded = text::AsciiLower(a.path);
    const auto writes = m_writesByKey.find(folded);
    if (writes != m_writesByKey.end()) {
      m_writtenKeysSeen.insert(folded);
      for (const HiveWrite* w : writes->second) {
        const auto same = [&](const RawValue& v) {
          return text::EqualIgnoringAsciiCase(v.name, w->name);
        };
        a.values.erase(std::remove_if(a.values.begin(), a.values.end(), same), a.values.end());
        const auto found = std::find_if(b.values.begin(), b.values.end(), same);
        if (found == b.values.end() || found->type != w->type || found->bytes != w->bytes)
          return Differs("the written value " + Shown(w->name) + " of key " + Where(a.path) +
                         " does not read back as written");
        b.values.erase(found);
      }
    }
    if (a.values.size() == b.values.size()) {
      bool same = true;
      for (std::size_t i = 0; i < a.values.size() && same; ++i)
        same = a.values[i].name == b.values[i].name && a.values[i].type == b.values[i].type &&
               a.values[i].bytes == b.values[i].bytes;
      if (same) return {};  // the usual case: the same values in the same order
    }
    // Name the first value (by name) that is not as it was.
    std::map<std::string, const RawValue*> was, is;
    for (const RawValue& v : a.values) was.emplace(v.name, &v);
    for (const RawValue& v : b.values) is.emplace(v.name, &v);
    for (const auto& [name, v] : was) {
      const auto found = is.find(name);
      if (found == is.end()) return Differs(Value(name, a.path) + " is missing");
      if (found->second->type != v->type || found->second->bytes != v->bytes)
        return Differs(Value(name, a.path) + " differs");
    }
    for (const auto& [name, v] : is)
      if (!was.count(name)) return Differs(Value(name, a.path) + " is new");
    return Differs("key " + Where(a.path) + " holds a value twice");
  }

  static std::string Value(const std::string& name, const std::string& path) {
    return "value " + Shown(name) + " of key " + Where(path);
  }

  HiveReader& m_before;
  HiveReader& m_now;
  Walk& m_a;
  Walk& m_b;
  std::unordered_map<std::string, std::vector<const HiveWrite*>> m_writesByKey;  // folded paths
  std::unordered_set<std::string> m_writtenKeysSeen;
};

HiveDifference CompareHives(HiveWalk& before, HiveWalk& now, const std::vector<HiveWrite>& writes) {
  return HiveComparison(before, now, writes).Run();
}

}  // namespace qvl::hive
