// The text's JSON Schema (draft-07), for editors with a TOML language
// server: made from the table of the record's fields, so that it says what
// import takes and cannot drift from it.
#pragma once
#include <string>

// The schema, pretty-printed in ASCII; the same table always gives the same bytes.
std::string SchemaText();
