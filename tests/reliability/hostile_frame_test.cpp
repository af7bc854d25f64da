// The main window fed converters whose stored tables no driver writes:
// empty, one byte short, one byte long, 100,000 bytes, text instead of
// binary, and port entries no scan makes. The window never reads past a
// table, shows the first 64 bytes of a long one, empties its views and
// says why when a value is refused, and still closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "alias/hex_dump.h"
#include "app/main_frame.h"
#include "app/window_ids.h"
#include "converter_entry.h"
#include "grid_cells.h"
#include "gui_test.h"
#include "platform/reg/memory_registry.h"
#include "platform/registry/open_registry.h"
#include "views/alias_ctrl.h"
#include "views/hex_data.h"
#include "views/port_selector.h"

namespace {

namespace reg = qvl::reg;

class TestFrame : public qvlFrame {
 public:
  explicit TestFrame(qvl::registry::OpenedRegistry& registry) : qvlFrame("qvl", registry) {
    CancelGreeting();  // no start-up About box
  }
};

// Bytes of a pattern after a flags byte: 0x11 says 4-byte slots, 0x01 the
// older 2-byte fields.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed, std::uint8_t flags = 0x11) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 13);
  if (size) data[0] = flags;
  return data;
}

TEST(HostileFrame, OddTablesAreShownWithinBoundsOrRefused) {
  reg::MemoryRegistry registry;
  const auto put = [&](const std::string& serial, std::uint32_t type,
                       std::vector<std::uint8_t> data) {
    registry.PutValue(reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{serial}),
                      "ConfigData", type, std::move(data));
  };
  put("GOOD0064", reg::kRegBinary, Pattern(64, 1));
  put("SIZE0000", reg::kRegBinary, {});
  put("SIZE0063", reg::kRegBinary, Pattern(63, 2));
  put("SIZE0065", reg::kRegBinary, Pattern(65, 3));
  put("SIZEHUGE", reg::kRegBinary, Pattern(100000, 4));
  put("TEXT0064", reg::kRegSz, Pattern(100, 5));
  put("TWO00034", reg::kRegBinary, Pattern(34, 7, 0x01));
  put("TWO00033", reg::kRegBinary, Pattern(33, 8, 0x01));
  put("TWO00064", reg::kRegBinary, Pattern(64, 9, 0x01));

  qvl::registry::BorrowedRegistry opened(registry);
  auto* frame = new TestFrame(opened);
  frame->Show();
  auto* hex = wxDynamicCast(frame->FindWindow(ID_HEX_DATA), qvlHexData);
  auto* grid = wxDynamicCast(frame->FindWindow(ID_ALIAS_GRID), qvlAliasCtrl);
  ASSERT_TRUE(hex && grid);

  auto* selector = wxDynamicCast(frame->FindWindow(ID_PORT_SELECTOR), wxPortSelector);
  ASSERT_NE(selector, nullptr);
  const auto choose = [&](const std::string& entry) {
    selector->Choose(qvl::test::EntryOf(entry));
    wxTheApp->ProcessPendingEvents();
  };
  // The table's own bytes (34 of a 2-byte one) in the hex view; the
  // 64-byte array holds what follows them in the value, or zeros.
  const auto expectShown = [&](const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> table(64);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 64), table.begin());
    EXPECT_TRUE(std::equal(table.begin(), table.end(), frame->Session().ReadTable().begin()));
    qvl::AliasTable shown{};
    std::copy(table.begin(), table.end(), shown.begin());
    EXPECT_TRUE(qvl::test::GridShows(*grid, shown, frame->Session().Coding()));
    const std::size_t size = bytes[0] & 0x10 ? 64 : 34;
    EXPECT_EQ(hex->GetValue().ToStdString(), qvl::FormatHexDump(table.data(), size, 16));
  };
  // A refused value leaves nothing of the previous table anywhere.
  const auto expectRefused = [&](const std::string& entry) {
    qvl::test::ExpectDialog<wxMessageDialog> box([](wxMessageDialog* dialog) {
      EXPECT_EQ(dialog->GetCaption(), "Alias table not readable");
    });
    qvl::test::WithModals([&] { choose(entry); }, box);
    EXPECT_TRUE(std::all_of(frame->Session().ReadTable().begin(),
                            frame->Session().ReadTable().end(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_FALSE(grid->HasData());
    EXPECT_EQ(hex->GetValue(), "");
  };

  const struct {
    const char* entry;
    std::vector<std::uint8_t> shown;  // what the window shows afterwards; empty: refused
  } steps[] = {
      {"COM5*FTDI*GOOD0064", Pattern(64, 1)},
      {"COM6*FTDI*SIZE0000", {}},
      {"COM6*FTDI*SIZE0063", {}},
      {"COM6*FTDI*TEXT0064", {}},
      {"COM6*FTDI*SIZE0065", Pattern(65, 3)},
      {"COM6*FTDI*SIZEHUGE", Pattern(100000, 4)},
      {"COM6*FTDI*TWO00034", Pattern(34, 7, 0x01)},
      {"COM6*FTDI*TWO00033", {}},
      {"COM6*FTDI*TWO00064", Pattern(64, 9, 0x01)},
      {"COM6*FTDI*NOSUCHONE", {}},
      {"****", {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entry);
    if (step.shown.empty()) {
      expectRefused(step.entry);
    } else {
      choose(step.entry);
      expectShown(step.shown);
    }
  }
  // Serial numbers no scan offers: a 10,000-character serial, bytes that are not
  // UTF-8 once converted, a serial with a NUL (never cut short at it into
  // another converter's serial).
  put("AB", reg::kRegBinary, Pattern(64, 6));
  for (const std::string& entry :
       {"COM7*FTDI*" + std::string(10000, 'Q'), std::string("COM8*\xff\xfe*\xc3\x28"),
        std::string("COM9*FTDI*AB\0CD", 15)}) {
    choose("COM5*FTDI*GOOD0064");
    expectRefused(entry);
  }

  EXPECT_TRUE(frame->Close());
  qvl::test::RunEventLoopFor(50);
  wxTheApp->ProcessIdle();
}

}  // namespace
