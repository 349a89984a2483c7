#pragma once
// Large buffers that a long text fills once, page by page.

#include <QtGlobal>

namespace ruvo {

/// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
/// (Linux's transparent huge pages, where they are given on request): a text of many
/// mebibytes written once then takes a few page faults instead of one every 4 KiB, which on
/// a fresh process cost as much as decoding the text. Does nothing for smaller buffers or
/// where the system has no such pages.
void adviseHugePages(void *data, qsizetype bytes);

} // namespace ruvo
