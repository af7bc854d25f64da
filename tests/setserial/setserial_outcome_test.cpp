/*
 * Checks the messages that report how a setserial run ended, for applying a divisor and for
 * resetting it. A single test feeds made-up exit statuses, paths and program output to the two
 * describing functions, so no program runs and no port is needed. Has looks for fragments, which
 * leaves the rest of the wording free to change.
 */
#include "setserial/setserial_outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace qvl {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SetSerialOutcome, TellsWhatHappenedAndWhatToDo) {
  const std::string ok = DescribeApplyOutcome(0, "/dev/ttyUSB0", 32, "/bin/setserial", "");
  EXPECT_TRUE(Has(ok, "/dev/ttyUSB0"));
  EXPECT_TRUE(Has(ok, "open the port at 38400"));
  EXPECT_TRUE(Has(ok, "750000"));  // 24000000 / 32
  EXPECT_TRUE(Has(ok, "Command: /bin/setserial /dev/ttyUSB0 spd_cust divisor 32"));

  const std::string missing = DescribeApplyOutcome(-1, "/dev/ttyUSB0", 625, "", "");
  EXPECT_TRUE(Has(missing, "setserial not found"));
  EXPECT_TRUE(Has(missing, "apt-get install setserial"));
  EXPECT_FALSE(Has(missing, "Command:"));

  // The status is -1 as in the case above, but a program path is given: the path alone turns "not
  // found" into "could not be started".
  const std::string noStart = DescribeResetOutcome(-1, "/dev/ttyUSB0", "/sbin/setserial", "");
  EXPECT_TRUE(Has(noStart, "could not be started"));
  EXPECT_FALSE(Has(noStart, "not found"));

  const std::string rights = DescribeApplyOutcome(201, "/dev/ttyUSB0", 625, "/bin/setserial",
                                                  "/dev/ttyUSB0: Permission denied\n");
  EXPECT_TRUE(Has(rights, "exit status 201"));
  EXPECT_TRUE(Has(rights, "dialout"));
  EXPECT_TRUE(Has(rights, "setserial said:\n/dev/ttyUSB0: Permission denied"));

  const std::string refused = DescribeResetOutcome(1, "/dev/pts/3", "/bin/setserial", "");
  EXPECT_TRUE(Has(refused, "exit status 1"));
  EXPECT_TRUE(Has(refused, "custom divisor"));
  EXPECT_TRUE(Has(refused, "Command: /bin/setserial /dev/pts/3 spd_normal divisor 0"));

  EXPECT_TRUE(
      Has(DescribeResetOutcome(0, "/dev/ttyUSB0", "/bin/setserial", ""), "38400 bit/s again"));
}

}  // namespace
}  // namespace qvl
