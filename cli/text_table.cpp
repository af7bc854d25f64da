#include "cli/text_table.h"

#include <algorithm>

namespace qvl::cli {

void TextTable::AddColumn(const std::string& title, Align align) {
  m_titles.push_back(title);
  m_aligns.push_back(align);
}

void TextTable::AddRow(std::vector<std::string> cells) {
  cells.resize(m_titles.size());
  m_rows.push_back(std::move(cells));
}

void TextTable::Print(std::ostream& out) const {
  std::vector<std::size_t> widths(m_titles.size());
  for (std::size_t c = 0; c < m_titles.size(); ++c) {
    widths[c] = m_titles[c].size();
    for (const auto& row : m_rows) widths[c] = std::max(widths[c], row[c].size());
  }
  auto printRow = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) line += "  ";
      const std::string pad(widths[c] - cells[c].size(), ' ');
      line += m_aligns[c] == Align::Right ? pad + cells[c] : cells[c] + pad;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  printRow(m_titles);
  for (const auto& row : m_rows) printRow(row);
}

}  // namespace qvl::cli
