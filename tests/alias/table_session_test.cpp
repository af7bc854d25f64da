// The window's model without a window: which converter is chosen, the
// table as read, as stored and as edited, which commands may run, and what
// Save, Restore, Undo, Convert and a carried edit do to the store.
#include "alias/table_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/reg/memory_registry.h"

namespace qvl {
namespace {

using Answer = TableSession::ChangedAnswer;
using Result = TableSession::Result;

const ConverterId kFt232r{"FT5X2KQ9"};
const ConverterId kChannelB{"FT4XK9QB", 'B', 0x6010};

// The port as discovery hands it over: an FT232R, or an FT2232H's channel
// (its USB revision tells the hi-speed chip).
ConverterPort Port(const ConverterId& id) {
  return {id, id.productId == 0x6010 ? std::optional<std::uint16_t>(0x0700) : std::nullopt, {}};
}

// A rate typed into a cell, as the grid's editor reads it for the table shown.
TypedRate Type(TableSession& session, int slot, double rate) {
  return session.TypeRate(slot, EncodeTypedRate(rate, RateSource::Cell, session.Coding()));
}

class TableSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const ConverterId& id : {kFt232r, kChannelB, ConverterId{"SHORT"}})
      m_registry.CreateKey(reg::Root::LocalMachine, AliasSubkeyPath(id));
    Put(kFt232r, FactoryAliasTable());
    Put(kChannelB, FactoryAliasTable());
    m_registry.PutValue(reg::Root::LocalMachine, AliasSubkeyPath(ConverterId{"SHORT"}),
                        "ConfigData", reg::kRegBinary, std::vector<std::uint8_t>(32, 0x55));
  }

  // Another program writing the converter's table.
  void Put(const ConverterId& id, const AliasTable& table) {
    m_registry.PutValue(reg::Root::LocalMachine, AliasSubkeyPath(id), "ConfigData", reg::kRegBinary,
                        std::vector<std::uint8_t>(table.begin(), table.end()));
  }
  AliasTable Stored(const ConverterId& id) {
    AliasTable table{};
    EXPECT_TRUE(LoadTable(m_registry, id, table).ok());
    return table;
  }
  // "SRU" as the window's commands would be enabled.
  static std::string Commands(const TableSession& s) {
    return std::string(s.CanSave() ? "S" : "-") + (s.CanRestore() ? "R" : "-") +
           (s.CanUndo() ? "U" : "-");
  }
  static AliasTable With(AliasTable table, int slot, AliasSlot value) {
    SetSlot(table, slot, value);
    return table;
  }

  reg::MemoryRegistry m_registry;
  TableSession m_session{m_registry};
};

TEST_F(TableSessionTest, ChooseEditSaveUndoThroughTheCommandStates) {
  EXPECT_EQ(Commands(m_session), "---");
  ASSERT_TRUE(m_session.Choose(Port(kFt232r)).ok());
  EXPECT_EQ(m_session.State(), SessionState::Loaded);
  EXPECT_EQ(Commands(m_session), "SR-");
  EXPECT_EQ(m_session.Edited(), FactoryAliasTable());

  EXPECT_EQ(Type(m_session, 9, 45000).slot, 0x14042u);
  EXPECT_EQ(m_session.State(), SessionState::Edited);
  EXPECT_EQ(Commands(m_session), "SRU");
  EXPECT_EQ(m_session.ReadTable(), FactoryAliasTable()) << "an edit is no read";
  EXPECT_EQ(Stored(kFt232r), FactoryAliasTable()) << "an edit writes nothing";

  // The header and reserved words take no edit.
  for (int slot : {kHeaderSlot, kReservedSlot}) Type(m_session, slot, 9600);
  EXPECT_EQ(m_session.Edited(), With(FactoryAliasTable(), 9, 0x14042));

  const auto saved = m_session.Save([](const AliasTable&) -> Answer {
    ADD_FAILURE() << "nothing changed meanwhile";
    return Answer::Cancel;
  });
  EXPECT_EQ(saved.result, Result::Stored);
  EXPECT_EQ(Stored(kFt232r), With(FactoryAliasTable(), 9, 0x14042));
  EXPECT_EQ(m_session.State(), SessionState::Saved);
  EXPECT_EQ(Commands(m_session), "SR-");

  // Undo goes back to the table as read, and writes nothing.
  m_session.Undo();
  EXPECT_EQ(m_session.Edited(), FactoryAliasTable());
  EXPECT_EQ(Stored(kFt232r), With(FactoryAliasTable(), 9, 0x14042));
}

// Another program saved between the read and the Save: the user is asked,
// with the table stored now, and each answer does what it says.
TEST_F(TableSessionTest, AChangeMadeMeanwhileIsPutToTheUser) {
  const AliasTable theirs = With(FactoryAliasTable(), 3, 0x60);
  const AliasTable mine = With(FactoryAliasTable(), 9, 0x14042);
  const struct {
    Answer answer;
    Result result;
    AliasTable stored;  // afterwards
    AliasTable shown;
  } cases[] = {
      {Answer::Cancel, Result::Cancelled, theirs, mine},
      {Answer::Reload, Result::Reloaded, theirs, theirs},
      {Answer::Overwrite, Result::Stored, mine, mine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    Put(kFt232r, FactoryAliasTable());
    TableSession session(m_registry);
    ASSERT_TRUE(session.Choose(Port(kFt232r)).ok());
    Type(session, 9, 45000);
    Put(kFt232r, theirs);
    int asked = 0;
    const auto done = session.Save([&](const AliasTable& stored) {
      ++asked;
      EXPECT_EQ(stored, theirs);
      return c.answer;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(done.result, c.result);
    EXPECT_EQ(Stored(kFt232r), c.stored);
    EXPECT_EQ(session.Edited(), c.shown);
  }
}

// Restore writes the factory table whatever is stored; on a damaged value
// it is the one command offered, and its table then counts as read.
TEST_F(TableSessionTest, RestoreWritesTheFactoryTableAndMendsADamagedValue) {
  Put(kFt232r, With(FactoryAliasTable(), 9, 0x60));
  ASSERT_TRUE(m_session.Choose(Port(kFt232r)).ok());
  Put(kFt232r, With(FactoryAliasTable(), 3, 0x60));  // changed meanwhile: no question
  EXPECT_EQ(m_session.Restore().result, Result::Stored);
  EXPECT_EQ(Stored(kFt232r), FactoryAliasTable());
  EXPECT_EQ(m_session.Edited(), FactoryAliasTable());

  const StoreOutcome damaged = m_session.Choose(Port(ConverterId{"SHORT"}));
  EXPECT_EQ(damaged.status, StoreStatus::TooShort);
  EXPECT_EQ(m_session.State(), SessionState::Damaged);
  EXPECT_FALSE(m_session.HasTable());
  EXPECT_EQ(m_session.Edited(), AliasTable{}) << "nothing of the previous converter stays";
  EXPECT_EQ(Commands(m_session), "-R-");
  EXPECT_EQ(Type(m_session, 9, 45000).status, TypedRate::Status::Ok);
  EXPECT_EQ(m_session.Edited(), AliasTable{}) << "no table, no edit";
  EXPECT_EQ(m_session.Restore().result, Result::Stored);
  EXPECT_EQ(Stored(ConverterId{"SHORT"}), FactoryAliasTable());
  EXPECT_EQ(m_session.ReadTable(), FactoryAliasTable());
  EXPECT_EQ(Commands(m_session), "SR-");
}

// Nothing chosen, a converter gone, a registry that must not be written:
// nothing is stored and the commands say so.
TEST_F(TableSessionTest, WithoutAConverterOrOnAReadOnlyRegistryNothingIsStored) {
  EXPECT_EQ(m_session.Save({}).result, Result::NothingChosen);
  EXPECT_EQ(m_session.Choose(Port(ConverterId{"NOSUCH"})).status, StoreStatus::KeyNotFound);
  EXPECT_EQ(Commands(m_session), "---");
  EXPECT_EQ(m_session.Save({}).result, Result::NothingChosen);
  // A port qvl cannot edit is not even read, whatever its key holds.
  ConverterPort foreign = Port(kFt232r);
  foreign.notEditable = "its key is another converter's";
  const StoreOutcome refused = m_session.Choose(foreign);
  EXPECT_EQ(refused.status, StoreStatus::InvalidSerial);
  EXPECT_EQ(refused.detail, foreign.notEditable);
  EXPECT_FALSE(m_session.HasTable());
  EXPECT_EQ(Commands(m_session), "---");
  EXPECT_EQ(m_session.Save({}).result, Result::NothingChosen);

  ASSERT_TRUE(m_session.Choose(Port(kFt232r)).ok());
  Type(m_session, 9, 45000);
  m_session.Forget();
  EXPECT_FALSE(m_session.Converter());
  EXPECT_EQ(m_session.Edited(), AliasTable{});
  EXPECT_EQ(m_session.Save({}).result, Result::NothingChosen);
  EXPECT_EQ(Stored(kFt232r), FactoryAliasTable());

  m_session.SetReadOnly("Read only: Windows not shut down fully");
  ASSERT_TRUE(m_session.Choose(Port(kFt232r)).ok());
  Type(m_session, 9, 45000);
  EXPECT_EQ(Commands(m_session), "--U");
}

// A hi-speed chip's channel: its rates reach 12 Mbaud from the 12 MHz base,
// and Save writes that channel's key only. A full-speed chip's cell brings
// the same request down to 3 Mbaud.
TEST_F(TableSessionTest, AChannelOfAHiSpeedChipStoresItsOwnRates) {
  ASSERT_TRUE(m_session.Choose(Port(kChannelB)).ok());
  EXPECT_EQ(m_session.Coding().speed, chips::Speed::High);
  EXPECT_EQ(Type(m_session, 9, 6000000).slot, 0x20002u);
  EXPECT_EQ(Type(m_session, 3, 20000000).slot, 0x20000u) << "a cell is brought into range";
  ASSERT_EQ(m_session.Save({}).result, Result::Stored);
  EXPECT_EQ(Stored(kChannelB), With(With(FactoryAliasTable(), 9, 0x20002), 3, 0x20000));
  EXPECT_EQ(Stored(kFt232r), FactoryAliasTable());

  ASSERT_TRUE(m_session.Choose(Port(kFt232r)).ok());
  EXPECT_EQ(Type(m_session, 9, 6000000).slot, 0x0u);  // 3,000,000
  // A rate an editor read for the hi-speed channel reaches the full-speed
  // chip's table only as that chip runs it: bit 17 would make it 2 Mbaud.
  const TypedRate forChannel =
      EncodeTypedRate(6000000, RateSource::Cell, {TableLayout::FourByte, chips::Speed::High});
  ASSERT_EQ(forChannel.slot, 0x20002u);
  EXPECT_EQ(m_session.TypeRate(5, forChannel).slot, 0x0u);
  EXPECT_EQ(GetSlot(m_session.Edited(), 5), 0x0u);
}

// The edit carried over a restart with administrator rights: taken over
// only for the same converter, only where the grid edits.
TEST_F(TableSessionTest, ACarriedEditIsTakenOverOnlyAsTheWindowMadeIt) {
  ASSERT_TRUE(m_session.Choose(Port(kChannelB)).ok());
  Type(m_session, 9, 6000000);
  const CarriedEdit carried = m_session.Carry();
  EXPECT_EQ(carried.converter, kChannelB);

  TableSession resumed(m_registry);
  ASSERT_TRUE(resumed.Choose(Port(kChannelB)).ok());
  CarriedEdit odd = carried;
  SetSlot(odd.edited, kHeaderSlot, GetSlot(odd.edited, kHeaderSlot) ^ 0x100);
  EXPECT_FALSE(resumed.Resume(odd));
  odd = carried;
  odd.converter.channel = 'A';
  EXPECT_FALSE(resumed.Resume(odd)) << "another channel's edit";
  ASSERT_TRUE(resumed.Resume(carried));
  EXPECT_EQ(resumed.State(), SessionState::Edited);
  EXPECT_TRUE(resumed.MarkDifferences());
  EXPECT_EQ(resumed.Save({}).result, Result::Stored);
  EXPECT_EQ(Stored(kChannelB), With(FactoryAliasTable(), 9, 0x20002));
}

// An older 2-byte table is converted only when asked, as an edit.
// Restore keeps it one; Convert makes it a 4-byte table, saved as asked.
TEST_F(TableSessionTest, ATwoByteTableIsConvertedOnlyWhenAsked) {
  AliasTable twoByte{};
  twoByte[0] = 0x01;
  SetSlot(twoByte, 6, 0x4138);
  m_registry.PutValue(reg::Root::LocalMachine, AliasSubkeyPath(kFt232r), "ConfigData",
                      reg::kRegBinary,
                      std::vector<std::uint8_t>(twoByte.begin(), twoByte.begin() + 34));
  ASSERT_TRUE(m_session.Choose(Port(kFt232r)).ok());
  EXPECT_TRUE(m_session.CanConvert());
  EXPECT_EQ(m_session.Coding().layout, TableLayout::TwoByte);
  // Restore keeps the layout: the 2-byte factory table, 34 bytes.
  EXPECT_EQ(m_session.Restore().result, Result::Stored);
  std::vector<std::uint8_t> restored;
  ASSERT_TRUE(ReadConfigData(m_registry, kFt232r, restored).ok());
  const AliasTable factory = FactoryAliasTable(TableLayout::TwoByte);
  EXPECT_EQ(restored, std::vector<std::uint8_t>(factory.begin(), factory.begin() + 34));
  EXPECT_EQ(LayoutOf(m_session.Edited()), TableLayout::TwoByte);
  ASSERT_TRUE(m_session.Convert());
  EXPECT_FALSE(m_session.CanConvert());
  EXPECT_EQ(m_session.State(), SessionState::Edited);
  EXPECT_EQ(LayoutOf(m_session.Edited()), TableLayout::FourByte);
  EXPECT_EQ(m_session.Save({}).result, Result::Stored);
  std::vector<std::uint8_t> value;
  ASSERT_TRUE(ReadConfigData(m_registry, kFt232r, value).ok());
  EXPECT_EQ(value.size(), 64u);
}

}  // namespace
}  // namespace qvl
