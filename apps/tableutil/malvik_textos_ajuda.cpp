// apps/tableutil/malvik_textos_ajuda.cpp
// The help texts of Malvik, topic 1 first. Lines stay within the 58 columns of the help
// window; the file malvik.hlp is built from these.
#include "apps/tableutil/malvik_ajuda.hpp"

namespace zelt::malvik {

// Keeps the help topics in memory as one list of strings and hands callers a reference to it. A
// string's place in the list is its topic number less one: the save and restore boxes set
// HELP_CODE to 21, and the text on saving and restoring views stands at index 20. The number is
// not stored with the text, so inserting, removing or reordering an entry shifts the topics after
// it, and the codes set by the screens must be changed with it. A new topic can go at the end
// without disturbing the others.
const std::vector<std::string>& TextosDeAjuda() {
  // The list is built on the first call and kept until the program ends; later calls reuse it, and
  // C++ makes that first construction happen once even if several threads call together. Inside
  // the braces, neighbouring literals with no comma between them join into one string, so a comma
  // ends a topic and not a line. Leaving out the comma after a topic would still compile, but
  // would merge it with the next one and move every later topic down by one. Each line carries its
  // own "\n", the last of a topic included.
  static const std::vector<std::string> textos = {
      // 1 GENERAL INFORMATION
      "Malvik shows a view of up to six tables, each with its\n"
      "index files and field list. The arrow keys move between\n"
      "the areas and the rows of the view: files, indexes and\n"
      "fields. The function keys open the menus on the top line:\n"
      "F1 Help, F2 Open, F3 Create, F4 Save, F5 Browse,\n"
      "F6 Utility, F7 Move and F8 Set. Left and Right move from\n"
      "one open menu to the next. Esc leaves the program after\n"
      "the question \"Exit to DOS? (Y/N)\".\n",
      // 2 FIELDS LISTS
      "The field list of an area names the fields that Browse\n"
      "shows, in order. Choose a field from the list on the\n"
      "right with Enter; Del removes the field under the cursor.\n",
      // 3 BROWSE
      "The arrows move between cells, PgUp and PgDn by screens,\n"
      "Ctrl-PgUp and Ctrl-PgDn to the first and last record.\n"
      "Enter or a typed character edits the cell, Del deletes\n"
      "or recalls the record. Below the last record a new one\n"
      "can be typed. Esc returns to the view.\n",
      // 4 CREATE / MODIFY STRUCTURE
      "Each row is a field: name, type (C N D L M), width and\n"
      "decimals. Ins inserts a field, Del removes it. F4 Save\n"
      "Struct writes the table; records are kept by field name.\n",
      // 5 CREATE INDEX
      "Type the index file name and the key expression, or pick\n"
      "fields from the list to build the key. Character, numeric\n"
      "and date keys are accepted.\n",
      // 6 OPEN DATABASE
      "Type the name of the data file or choose it from the list\n"
      "of .DBF files. \".DBF\" is added when no extension is given.\n",
      // 7 FILTERS
      "A filter is a logical expression; only the records for\n"
      "which it is true are shown. An empty filter shows all.\n",
      // 8 OPEN INDEX
      "Choose an index file for the current data file. The first\n"
      "index of an area controls the order of its records.\n",
      // 9 SET RELATIONSHIP
      "A relation moves the table on the right to the record\n"
      "whose key matches the expression evaluated in the table\n"
      "on the left. Without an index the record number is used.\n",
      // 10 LOCATE EXPRESSION
      "Type a logical expression; the search starts at the next\n"
      "record and stops at the first for which it is true.\n",
      // 11 SDF / DELIMITED
      "SDF text files have fixed-width columns, one record a\n"
      "line. DELIMITED files separate fields by commas and put\n"
      "character fields in double quotes.\n",
      // 12 COPY
      "Copies the records of the current table to a new table\n"
      "or text file. FOR, WHILE and the scope choose the records.\n",
      // 13 SEEK EXPRESSION
      "Type a value of the type of the controlling index key;\n"
      "the record with that key (or the next one) becomes current.\n",
      // 14 GO TO RECORD NUMBER
      "Type a record number; +n and -n move relative to the\n"
      "current record.\n",
      // 15 APPEND
      "Adds the records of another table or text file to the\n"
      "current table, field by field of the same name.\n",
      // 16 FOR / WHILE
      "FOR takes each record for which the condition is true;\n"
      "WHILE stops at the first for which it is false.\n",
      // 17 SCOPE
      "ALL processes every record; NEXT n the next n records\n"
      "from the current one.\n",
      // 18 DOS WINDOW
      "Type a command for the operating system and press Enter.\n"
      "The command runs and the view returns when it ends.\n",
      // 19 MEMO EDITOR
      "Type the text of the memo field. Ctrl-W saves it, Esc\n"
      "leaves without saving after a question.\n",
      // 20 SKIP <n> RECORDS
      "Type the number of records to skip, negative to go back.\n",
      // 21 SAVE / RESTORE VIEW
      "A view file (.VEW) keeps the open tables, their indexes,\n"
      "field lists, relations and filters, to be opened again.\n",
      // 22 REPLACE
      "Replaces a field of the chosen records with the value of\n"
      "an expression. FOR, WHILE and the scope choose the records.\n",
  };
  // Returning a reference copies nothing, and it stays valid after the call because the list is
  // static. The list is const, so callers can't alter the texts.
  return textos;
}

}  // namespace zelt::malvik
