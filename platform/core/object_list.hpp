// platform/core/object_list.hpp
// TZeltObjectList<T>: the owning list behind every repeated group of the document model.
//   auto& item = lista.New();   // the reference stays valid while more items are added
//   lista.Items(0).campo = 1;   // an index out of range raises EListError
// Copying a list copies every item (a deep copy); moving moves the items.
//
// Items live in blocks the list owns, each block twice the size of all before it (a copy takes
// one block of the exact size), so n items cost about log2(n) allocations instead of n: a
// document item is some 4 KB, and a thousand allocations of that size, interleaved with the
// parser's small ones, leave the process heap in a state where every later allocation gets
// slower. An item never moves; a deleted item's place is taken by the next New. Freed blocks
// stay with the thread for the next list (reserva_blocos.hpp), so reading one document after
// another reuses the same memory instead of new pages.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/core/reserva_blocos.hpp"

namespace zelt {

template <class T>
class TZeltObjectList {
 public:
  using value_type = T;

  TZeltObjectList() = default;
  TZeltObjectList(const TZeltObjectList& other) {
    try {
      CopiarDe(other);
    } catch (...) {
      Clear();  // no destructor runs for an object whose constructor failed
      throw;
    }
  }
  TZeltObjectList& operator=(const TZeltObjectList& other) {
    if (this != &other) {
      Clear();
      CopiarDe(other);
    }
    return *this;
  }
  TZeltObjectList(TZeltObjectList&& other) noexcept { Trocar(other); }
  TZeltObjectList& operator=(TZeltObjectList&& other) noexcept {
    if (this != &other) {
      Clear();
      Trocar(other);
    }
    return *this;
  }
  virtual ~TZeltObjectList() { Clear(); }

  // Appends a new item with its start values and returns it.
  T& New() {
    ReservarUmAMais(FItems);
    T* lugar = Lugar();
    T* item;
    try {
      item = ::new (static_cast<void*>(lugar)) T();
    } catch (...) {
      FLivres.push_back(lugar);
      throw;
    }
    FItems.push_back(item);
    return *item;
  }
  T& Add() { return New(); }

  T& Items(std::size_t index) { return *FItems[Conferir(index)]; }
  const T& Items(std::size_t index) const { return *FItems[Conferir(index)]; }
  T& GetItem(std::size_t index) { return Items(index); }
  const T& GetItem(std::size_t index) const { return Items(index); }
  T& operator[](std::size_t index) { return Items(index); }
  const T& operator[](std::size_t index) const { return Items(index); }
  // Replaces the item at index with a copy of value.
  void SetItem(std::size_t index, const T& value) { *FItems[Conferir(index)] = value; }

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  void Clear() {
    for (T* p : FItems) p->~T();
    FItems.clear();
    FLivres.clear();
    for (const TBloco& b : FBlocos) Liberar(b);
    FBlocos.clear();
  }
  void Delete(std::size_t index) {
    const auto it = FItems.begin() + static_cast<std::ptrdiff_t>(Conferir(index));
    T* p = *it;
    ReservarUmAMais(FLivres);
    FItems.erase(it);
    p->~T();
    FLivres.push_back(p);
  }

  // The platform's Assign: the list becomes a deep copy of source.
  void Assign(const TZeltObjectList& source) { *this = source; }

  // Range-for over the items themselves, not the pointers to them.
  template <class Ptr, class Ref>
  class Iterador {
   public:
    explicit Iterador(Ptr p) : FP(p) {}
    Ref operator*() const { return **FP; }
    auto* operator->() const { return &**FP; }
    Iterador& operator++() { ++FP; return *this; }
    bool operator!=(const Iterador& o) const { return FP != o.FP; }
    bool operator==(const Iterador& o) const { return FP == o.FP; }
   private:
    Ptr FP;
  };
  using iterator = Iterador<typename std::vector<T*>::iterator, T&>;
  using const_iterator = Iterador<typename std::vector<T*>::const_iterator, const T&>;
  iterator begin() { return iterator(FItems.begin()); }
  iterator end() { return iterator(FItems.end()); }
  const_iterator begin() const { return const_iterator(FItems.begin()); }
  const_iterator end() const { return const_iterator(FItems.end()); }

 private:
  struct TBloco {
    T* Inicio;
    std::size_t Capacidade;
  };

  // Room for one more element before anything changes, so the push_back that follows cannot
  // fail half-way; the room grows by doubling, or appending n items would copy the vector n
  // times.
  template <class U>
  static void ReservarUmAMais(std::vector<U>& v) {
    if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : v.size() * 2);
  }

  static constexpr bool kReservavel = alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static T* Alocar(std::size_t capacidade) {
    if constexpr (kReservavel) {
      if (capacidade > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
      return static_cast<T*>(TomarBloco(capacidade * sizeof(T)));
    } else {
      return std::allocator<T>().allocate(capacidade);
    }
  }
  static void Liberar(const TBloco& b) noexcept {
    if constexpr (kReservavel) DevolverBloco(b.Inicio, b.Capacidade * sizeof(T));
    else std::allocator<T>().deallocate(b.Inicio, b.Capacidade);
  }

  std::size_t Conferir(std::size_t index) const {
    if (index >= FItems.size())
      throw EListError("Índice da lista fora dos limites (" + std::to_string(index) + ")");
    return index;
  }

  // Room for one more item: a deleted item's place, else the next of the last block, else a
  // new block as large as all before it together.
  T* Lugar() {
    if (!FLivres.empty()) {
      T* p = FLivres.back();
      FLivres.pop_back();
      return p;
    }
    if (FBlocos.empty() || FUsadosNoUltimo == FBlocos.back().Capacidade)
      NovoBloco(FCapacidade > 0 ? FCapacidade : 1);
    return FBlocos.back().Inicio + FUsadosNoUltimo++;
  }
  void NovoBloco(std::size_t capacidade) {
    ReservarUmAMais(FBlocos);
    FBlocos.push_back(TBloco{Alocar(capacidade), capacidade});
    FCapacidade += capacidade;
    FUsadosNoUltimo = 0;
  }

  void CopiarDe(const TZeltObjectList& other) {
    if (other.FItems.empty()) return;
    FItems.reserve(other.FItems.size());
    NovoBloco(other.FItems.size());
    for (const T* p : other.FItems) {
      T* lugar = FBlocos.back().Inicio + FUsadosNoUltimo;
      FItems.push_back(::new (static_cast<void*>(lugar)) T(*p));
      ++FUsadosNoUltimo;
    }
  }

  void Trocar(TZeltObjectList& other) noexcept {
    FItems.swap(other.FItems);
    FLivres.swap(other.FLivres);
    FBlocos.swap(other.FBlocos);
    std::swap(FCapacidade, other.FCapacidade);
    std::swap(FUsadosNoUltimo, other.FUsadosNoUltimo);
  }

  std::vector<T*> FItems;          // in list order
  std::vector<T*> FLivres;         // places of deleted items, to be used again
  std::vector<TBloco> FBlocos;     // the storage, in the order allocated
  std::size_t FCapacidade = 0;     // items all blocks hold
  std::size_t FUsadosNoUltimo = 0; // places of the last block handed out
};

}  // namespace zelt
