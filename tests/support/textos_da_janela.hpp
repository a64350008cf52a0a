// tests/support/textos_da_janela.hpp
// Every text a person reads on a window and its children: the window's title and those of its
// dialogs, labels, buttons (check and radio boxes too), group titles, tab names and every item of
// every list (combo box), for a scan of the words the shop must not read:
//   for (const std::string& t : teste::TextosDaJanela(*janela)) EXPECT_FALSE(errada.match(...));
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

#include <string>
#include <vector>

namespace zelt::teste {

inline std::vector<std::string> TextosDaJanela(const QWidget& janela) {
  std::vector<std::string> r;
  const auto guardar = [&r](const QString& t) {
    if (!t.isEmpty()) r.push_back(t.toStdString());
  };
  guardar(janela.windowTitle());
  for (const QWidget* w : janela.findChildren<QWidget*>())
    if (w->isWindow()) guardar(w->windowTitle());
  for (const QLabel* l : janela.findChildren<QLabel*>()) guardar(l->text());
  for (const QAbstractButton* b : janela.findChildren<QAbstractButton*>()) guardar(b->text());
  for (const QGroupBox* g : janela.findChildren<QGroupBox*>()) guardar(g->title());
  for (const QTabWidget* t : janela.findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) guardar(t->tabText(i));
  for (const QComboBox* c : janela.findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) guardar(c->itemText(i));
  return r;
}

}  // namespace zelt::teste
