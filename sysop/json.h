// JSON for axsysop's --json: a value built as a tree and written whole.
// Every string is escaped: the quotation mark, the backslash and every
// control character as an escape, and every byte above 127 (the names of
// the files are bytes of the PC's character set, not UTF-8) as the code
// point U+0080 to U+00FF of that byte, so the output is always well-formed
// UTF-8 JSON whatever a caller named himself.
#ifndef AX_SYSOP_JSON_H_
#define AX_SYSOP_JSON_H_

#include <cstdint>
#include <string>
#include <vector>

struct JsonMember;

struct Json {
  enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool flag = false;
  int64_t number = 0;
  std::string text;
  std::vector<Json> items;                            // kArray
  std::vector<JsonMember> members;  // kObject, in the order added

  static Json Null();
  static Json Bool(bool b);
  static Json Number(int64_t n);
  static Json String(std::string s);
  static Json Array();
  static Json Object();

  // Adds a member (an object) or an item (an array); returns *this.
  Json& Set(const std::string& name, Json value);
  Json& Add(Json value);
};

struct JsonMember {
  std::string name;
  Json value;
};

// A string as a JSON string literal, quotation marks included.
std::string JsonQuoted(const std::string& s);

// The value as JSON text, on one line.
std::string JsonText(const Json& value);

#endif  // AX_SYSOP_JSON_H_
