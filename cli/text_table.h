// Aligned columns for the human-readable output: a header row and data
// rows, two blanks between columns, numbers flush right.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qvl::cli {

class TextTable {
 public:
  enum class Align { Left, Right };

  void AddColumn(const std::string& title, Align align = Align::Left);
  void AddRow(std::vector<std::string> cells);  // one cell per column
  // Trailing blanks are cut, so empty last cells leave no padding behind.
  void Print(std::ostream& out) const;

 private:
  std::vector<std::string> m_titles;
  std::vector<Align> m_aligns;
  std::vector<std::vector<std::string>> m_rows;
};

}  // namespace qvl::cli
