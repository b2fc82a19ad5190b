// A choice of back-end kept with its table of operations: a display mode
// and its DisplayOps (kit/display_ops.h), the line's back-end and its
// LineOps (kit/line_ops.h). Assigning the key picks the table there and
// then; every operation afterwards goes through the table, never through a
// switch on the key. Read back, the choice is its key, as assigned (a
// number that names no table keeps the table of none).
#ifndef AX_KIT_OPS_CHOICE_H_
#define AX_KIT_OPS_CHOICE_H_

template <typename Key, typename Table, const Table& (*Pick)(Key)>
class OpsChoice {
 public:
  OpsChoice(Key key) : key_(key), ops_(&Pick(key)) {}
  operator Key() const { return key_; }
  const Table& Ops() const { return *ops_; }
  friend bool operator==(const OpsChoice& choice, Key key) { return choice.key_ == key; }

 private:
  Key key_;            // the key as assigned
  const Table* ops_;   // its table, chosen on assignment
};

#endif  // AX_KIT_OPS_CHOICE_H_
