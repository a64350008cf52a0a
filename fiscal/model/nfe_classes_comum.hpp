// fiscal/model/nfe_classes_comum.hpp
// What every group of the document model shares: the headers of its value types and
// enumerations, and the equality of owning lists.
// A group is a plain struct: its fields start at their values by default member initialisers,
// its sub-groups are members held by value (they always exist and are never replaced), and a
// repeated group is a list class derived from TZeltObjectList, which owns and deep-copies its
// items. Copying a group (Assign or operator=) therefore copies the whole subtree; nothing is
// ever shared between two documents. Nothing here raises except the lists' EListError.
#pragma once

#include <string>

#include "fiscal/model/dfe_conversao.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

// Two owning lists are equal when they hold equal items in the same order. Declared here
// (not in the platform list) because only the model's items know how to compare themselves;
// the list classes of the model find it by argument-dependent look-up, so every group can
// default its own operator==, which round-trip tests compare whole documents with.
template <class T>
bool operator==(const TZeltObjectList<T>& a, const TZeltObjectList<T>& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (!(a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(i)])) return false;
  return true;
}

}  // namespace zelt
