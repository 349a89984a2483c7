#pragma once
// Where the windows read the vowel table and the pause code at each use.

namespace ruvo {

class VowelTable;

class VowelTableSource {
public:
    virtual ~VowelTableSource() = default;
    /// The table and pause code as they stand now.
    virtual VowelTable currentTable() = 0;
};

} // namespace ruvo
