// The hive as libregf reads it: a reader that shares no code with libhivex,
// so a fault of the writer is not hidden by the same fault in its reader.
// It reads the bytes through a libbfio memory range: no file is read again.
#include <libbfio.h>
#include <libregf.h>

#include "platform/hive/hive_reader.h"

namespace qvl::hive {

namespace {

// libregf reports into an error object the caller frees; each call here
// only wants to know whether it worked.
class Call {
 public:
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  libregf_error_t** operator&() { return &m_error; }
  ~Call() {
    if (m_error) libregf_error_free(&m_error);
  }

 private:
  libregf_error_t* m_error = nullptr;
};

void FreeKey(void* key) {
  auto* k = static_cast<libregf_key_t*>(key);
  Call e;
  libregf_key_free(&k, &e);
}

libregf_key_t* KeyOf(const HiveReader::Node& node) {
  return static_cast<libregf_key_t*>(node.object.get());
}

std::shared_ptr<void> Keep(libregf_key_t* key) { return {key, FreeKey}; }

// A UTF-8 text libregf gives as size (with its NUL) and bytes.
template <typename Size, typename Get>
bool Utf8Text(Size size, Get get, std::string* text) {
  size_t length = 0;
  Call e1, e2;
  if (size(&length, &e1) != 1) return false;
  text->assign(length, '\0');
  if (length && get(reinterpret_cast<uint8_t*>(text->data()), length, &e2) != 1) return false;
  if (!text->empty() && text->back() == '\0') text->pop_back();
  return true;
}

bool ReadValue(libregf_value_t* value, RawValue* out) {
  const bool named = Utf8Text(
      [&](size_t* n, libregf_error_t** e) { return libregf_value_get_utf8_name_size(value, n, e); },
      [&](uint8_t* s, size_t n, libregf_error_t** e) {
        return libregf_value_get_utf8_name(value, s, n, e);
      },
      &out->name);
  Call t, d1, d2;
  size_t size = 0;
  if (!named || libregf_value_get_value_type(value, &out->type, &t) != 1 ||
      libregf_value_get_value_data_size(value, &size, &d1) != 1)
    return false;
  out->bytes.assign(size, '\0');
  return size == 0 || libregf_value_get_value_data(
                          value, reinterpret_cast<uint8_t*>(out->bytes.data()), size, &d2) == 1;
}

class RegfReader : public HiveReader {
 public:
  RegfReader() = default;
  RegfReader(const RegfReader&) = delete;
  RegfReader& operator=(const RegfReader&) = delete;
  ~RegfReader() override {
    if (m_file) {
      Call e, f;
      if (m_open) libregf_file_close(m_file, &e);
      libregf_file_free(&m_file, &f);
    }
    if (m_range) {
      libbfio_error_t* e = nullptr;
      libbfio_handle_free(&m_range, &e);
      if (e) libbfio_error_free(&e);
    }
  }

  bool Open(const std::string& bytes) {
    libbfio_error_t* be = nullptr;
    // libbfio takes the range as writable memory but only reads it.
    auto* start = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    if (libbfio_memory_range_initialize(&m_range, &be) != 1 ||
        libbfio_memory_range_set(m_range, start, bytes.size(), &be) != 1) {
      if (be) libbfio_error_free(&be);
      return false;
    }
    Call init, codepage, open;
    if (libregf_file_initialize(&m_file, &init) != 1) {
      m_file = nullptr;
      return false;
    }
    // Names stored in one byte per character are Latin-1, as libhivex reads them.
    libregf_file_set_ascii_codepage(m_file, LIBREGF_CODEPAGE_ISO_8859_1, &codepage);
    m_open = libregf_file_open_file_io_handle(m_file, m_range, libregf_get_access_flags_read(),
                                              &open) == 1;
    return m_open;
  }

  const char* Library() const override { return "libregf"; }

  bool Root(Node* root) override {
    libregf_key_t* key = nullptr;
    Call e;
    if (libregf_file_get_root_key(m_file, &key, &e) != 1 || !key) return false;
    root->object = Keep(key);
    return true;
  }

  bool Name(const Node& node, std::string* name) override {
    libregf_key_t* key = KeyOf(node);
    return Utf8Text(
        [&](size_t* n, libregf_error_t** e) { return libregf_key_get_utf8_name_size(key, n, e); },
        [&](uint8_t* s, size_t n, libregf_error_t** e) {
          return libregf_key_get_utf8_name(key, s, n, e);
        },
        name);
  }

  bool Values(const Node& node, std::vector<RawValue>* values) override {
    values->clear();
    int count = 0;
    Call e;
    if (libregf_key_get_number_of_values(KeyOf(node), &count, &e) != 1) return false;
    for (int i = 0; i < count; ++i) {
      libregf_value_t* value = nullptr;
      Call g, f;
      if (libregf_key_get_value(KeyOf(node), i, &value, &g) != 1) return false;
      RawValue v;
      const bool read = ReadValue(value, &v);
      libregf_value_free(&value, &f);
      if (!read) return false;
      values->push_back(std::move(v));
    }
    return true;
  }

  bool Children(const Node& node, std::vector<Node>* children) override {
    children->clear();
    int count = 0;
    Call e;
    if (libregf_key_get_number_of_sub_keys(KeyOf(node), &count, &e) != 1) return false;
    for (int i = 0; i < count; ++i) {
      libregf_key_t* sub = nullptr;
      Call g;
      if (libregf_key_get_sub_key(KeyOf(node), i, &sub, &g) != 1 || !sub) return false;
      children->push_back({0, Keep(sub)});
    }
    return true;
  }

 private:
  libbfio_handle_t* m_range = nullptr;
  libregf_file_t* m_file = nullptr;
  bool m_open = false;
};

}  // namespace

std::unique_ptr<HiveReader> ReadWithRegf(const std::string& bytes) {
  auto reader = std::make_unique<RegfReader>();
  if (!reader->Open(bytes)) return nullptr;
  return reader;
}

}  // namespace qvl::hive
