// platform/core/object_list.hpp
// TZeltObjectList<T>: the owning list behind every repeated group of the document model.
//   auto& item = lista.New();   // the reference stays valid while more items are added
//   lista.Items(0).campo = 1;   // an index out of range raises EListError
// Copying a list copies every item (a deep copy); moving moves the items.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/exceptions.hpp"

namespace zelt {

template <class T>
class TZeltObjectList {
 public:
  using value_type = T;

  TZeltObjectList() = default;
  TZeltObjectList(const TZeltObjectList& other) { CopiarDe(other); }
  TZeltObjectList& operator=(const TZeltObjectList& other) {
    if (this != &other) {
      FItems.clear();
      CopiarDe(other);
    }
    return *this;
  }
  TZeltObjectList(TZeltObjectList&&) noexcept = default;
  TZeltObjectList& operator=(TZeltObjectList&&) noexcept = default;
  virtual ~TZeltObjectList() = default;

  // Appends a new item with its start values and returns it.
  T& New() {
    FItems.push_back(std::make_unique<T>());
    return *FItems.back();
  }
  T& Add() { return New(); }

  T& Items(std::size_t index) { return *FItems.at(Conferir(index)); }
  const T& Items(std::size_t index) const { return *FItems.at(Conferir(index)); }
  T& GetItem(std::size_t index) { return Items(index); }
  const T& GetItem(std::size_t index) const { return Items(index); }
  T& operator[](std::size_t index) { return Items(index); }
  const T& operator[](std::size_t index) const { return Items(index); }
  // Replaces the item at index with a copy of value.
  void SetItem(std::size_t index, const T& value) { *FItems.at(Conferir(index)) = value; }

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  void Clear() { FItems.clear(); }
  void Delete(std::size_t index) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Conferir(index))); }

  // The platform's Assign: the list becomes a deep copy of source.
  void Assign(const TZeltObjectList& source) { *this = source; }

  // Range-for over the items themselves, not the owning pointers.
  template <class Ptr, class Ref>
  class Iterador {
   public:
    explicit Iterador(Ptr p) : FP(p) {}
    Ref operator*() const { return **FP; }
    auto* operator->() const { return FP->get(); }
    Iterador& operator++() { ++FP; return *this; }
    bool operator!=(const Iterador& o) const { return FP != o.FP; }
    bool operator==(const Iterador& o) const { return FP == o.FP; }
   private:
    Ptr FP;
  };
  using iterator = Iterador<typename std::vector<std::unique_ptr<T>>::iterator, T&>;
  using const_iterator = Iterador<typename std::vector<std::unique_ptr<T>>::const_iterator, const T&>;
  iterator begin() { return iterator(FItems.begin()); }
  iterator end() { return iterator(FItems.end()); }
  const_iterator begin() const { return const_iterator(FItems.begin()); }
  const_iterator end() const { return const_iterator(FItems.end()); }

 private:
  std::size_t Conferir(std::size_t index) const {
    if (index >= FItems.size())
      throw EListError("Índice da lista fora dos limites (" + std::to_string(index) + ")");
    return index;
  }
  void CopiarDe(const TZeltObjectList& other) {
    FItems.reserve(other.FItems.size());
    for (const auto& p : other.FItems) FItems.push_back(std::make_unique<T>(*p));
  }

  std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace zelt
