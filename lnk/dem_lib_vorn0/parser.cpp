// The vorn0 lexer and the table-driven LALR(1) parser whose reductions
// build the records of one symbol in the arena.
#include "vorn0.h"

#include <climits>
#include <cstring>
#include <memory>

namespace vorn0 {

// Lexer state.
const char *in_buffer;
int in_len;
int ibx;
int ll_id_size;
char ll_cur_char;
const char *__dem_vorn0_yytext;

dem_name *__result;

namespace {

// The modifier bits being collected for the next record that claims them.
modifier_t current_modifier;

void reset_current_modifier()
{
    current_modifier &= (modifier_t) ~(MOD_SIGNED | MOD_VOLATILE | MOD_UNSIGNED | MOD_CONST | MOD_STATIC);
}

// One value a grammar symbol.  A save_* symbol keeps the saved modifier
// bits here, so save_modifier is the value stack itself; an operator code
// carries the conversion target of its own form in conv_type.
struct parse_value {
    union {
        int number;
        const char *text;
        dem_arg *arg;
        dem_class *cls;
        dem_func *func;
        dem_name *name;
        modifier_t save_modifier;
    };
    dem_arg *conv_type;
};

// The stacks start in these arrays.  A deeper parse moves them to the
// heap, doubling up to max_depth entries, and gives the heap back when it
// ends.  The deepest nesting the arena can hold needs about 2,400
// entries; every leading "0" of a number takes one more while the number
// is read, so the bound leaves room for numbers up to about 3.3 million.
const int initial_depth = 150;
const int max_depth = 1 << 16;
short initial_states[initial_depth];
parse_value initial_values[initial_depth];
short *state_stack = initial_states;
parse_value *value_stack = initial_values;

// Numbers cannot pass INT_MAX: each "0" adds 52 and holds an entry.
static_assert((long long)max_depth * 52 + 51 < INT_MAX, "a number fits an int");

const int reject = 1;

} // namespace

int __dem_vorn0_yymaxdepth = initial_depth;

void __startup(const char *buffer, char *reservoir)
{
    if (buffer) {
        in_buffer = buffer;
        size_t n = std::strlen(buffer);
        in_len = n > INT_MAX ? INT_MAX : (int)n;
        ibx = 0;
        ll_id_size = 0;
    }
    mem_reservoir = reservoir;
}

int __dem_vorn0_yylex()
{
    if (ll_id_size != 0) {
        if ((long long)ibx + ll_id_size > in_len)
            return 0;
        __dem_vorn0_yytext = in_buffer + ibx;
        ibx += ll_id_size;
        ll_id_size = 0;
        return identifier;
    }
    if (ibx >= in_len)
        return 0;
    ll_cur_char = in_buffer[ibx++];
    return (signed char)ll_cur_char;
}

namespace {

// Back to the initial arrays, giving the heap ones back.
void release_stacks()
{
    if (state_stack == initial_states)
        return;
    delete[] state_stack;
    delete[] value_stack;
    state_stack = initial_states;
    value_stack = initial_values;
    __dem_vorn0_yymaxdepth = initial_depth;
}

// Doubles both stacks, up to max_depth entries; false when they hold that
// many already.  A failed allocation throws std::bad_alloc with the
// stacks as they were.
bool grow_stacks()
{
    if (__dem_vorn0_yymaxdepth >= max_depth)
        return false;
    int depth = __dem_vorn0_yymaxdepth * 2 > max_depth ? max_depth : __dem_vorn0_yymaxdepth * 2;
    std::unique_ptr<short[]> states(new short[depth]);
    std::unique_ptr<parse_value[]> values(new parse_value[depth]);
    std::memcpy(states.get(), state_stack, __dem_vorn0_yymaxdepth * sizeof(short));
    std::memcpy(values.get(), value_stack, __dem_vorn0_yymaxdepth * sizeof(parse_value));
    release_stacks();
    state_stack = states.release();
    value_stack = values.release();
    __dem_vorn0_yymaxdepth = depth;
    return true;
}

// A NUL-terminated copy of n bytes of text in the arena.
char *copy_text(const char *text, int n)
{
    char *copy = static_cast<char *>(allocate((unsigned)n + 1));
    std::memcpy(copy, text, (size_t)n);
    return copy;
}

// "-" followed by text, or the text of the most negative number when the
// value was 0 and has none.
const char *negative_text(const char *text)
{
    if (!text)
        return "-2147483648";
    size_t n = std::strlen(text);
    char *neg = static_cast<char *>(allocate((unsigned)n + 2));
    neg[0] = '-';
    std::memcpy(neg + 1, text, n);
    return neg;
}

dem_arg *new_arg(int kind)
{
    dem_arg *a = new_record<dem_arg>();
    a->kind = kind;
    return a;
}

// A declarator element that takes the pending modifier bits.
dem_arg *new_declarator(int decl)
{
    dem_arg *a = new_arg(AK_DECLARATOR);
    a->payload.decl = decl;
    a->modifier = current_modifier;
    reset_current_modifier();
    return a;
}

dem_arg *append_next(dem_arg *list, dem_arg *arg)
{
    dem_arg *last = list;
    while (last->next)
        last = last->next;
    last->next = arg;
    return list;
}

bool list_fits(const dem_arg *list)
{
    return flat_count(list) <= arg_array_entries;
}

dem_name *new_name(int kind, dem_class *qualifier, const char *text, dem_arg *args)
{
    dem_name *n = new_record<dem_name>();
    n->kind = kind;
    n->qualifier = qualifier;
    n->text = text;
    n->args = args;
    return n;
}

// The name record of the "O", "o" and "h" forms: its kind follows the
// first character of the operator text.
dem_name *operator_name(const parse_value &code, dem_class *qualifier, dem_arg *args)
{
    const char *text = code.text;
    dem_name *n = new_name(NK_OPERATOR, qualifier, text, args);
    if (text[0] == 'O') {
        n->kind = NK_CONVERSION;
        n->type = code.conv_type;
    } else if (text[0] == 'C' || text[0] == 'D') {
        n->kind = text[0] == 'C' ? NK_CTOR : NK_DTOR;
        n->variant = (signed char)text[1];
    }
    return n;
}

// The member-function forms take the pending modifier bits.
void take_modifier(dem_name *n)
{
    n->modifier = current_modifier;
    reset_current_modifier();
}

// Runs the action of rule r over the values of its right side ($1 is
// v[0]) and stores its result in out; reject ends the parse.
int reduce(int r, parse_value *v, parse_value &out)
{
    const rule_row &rule = rules[r];
    switch (rule.action) {
    case act_accept:
    case act_pass:
        break;
    case act_nothing:
        out = parse_value();
        break;
    // mangled_name ::= function_form | data_form | type_form
    case act_accept_form:
        __result = v[0].name;
        break;
    // mangled_name ::= unsupported_form | empty
    case act_reject_form:
        return reject;
    // function_form ::= "__0" "F" function_name argument_list
    case act_form_function:
        if (!list_fits(v[5].arg))
            return reject;
        out.name = new_name(NK_PLAIN, nullptr, v[4].text, v[5].arg);
        break;
    // function_form ::= "__0" "C" function_name argument_list
    case act_form_static_ctor:
        if (!list_fits(v[5].arg))
            return reject;
        out.name = new_name(NK_STATIC_CTOR, nullptr, "__STATIC_CONSTRUCTOR", v[5].arg);
        break;
    // function_form ::= "__0" "D" function_name argument_list
    case act_form_static_dtor:
        if (!list_fits(v[5].arg))
            return reject;
        out.name = new_name(NK_STATIC_DTOR, nullptr, "__STATIC_DESTRUCTOR", v[5].arg);
        break;
    // function_form ::= "__0" "f" class_name simple_name argument_list member_quals
    case act_form_member_function:
        if (!list_fits(v[6].arg))
            return reject;
        out.name = new_name(NK_PLAIN, v[4].cls, v[5].text, v[6].arg);
        take_modifier(out.name);
        break;
    // function_form ::= "__0" "O" operator_code qualifier_list argument_list
    case act_form_operator:
        if (!list_fits(v[6].arg))
            return reject;
        out.name = operator_name(v[4], nullptr, v[6].arg);
        break;
    // function_form ::= "__0" "o" class_name operator_code argument_list member_quals
    case act_form_member_operator:
        if (!list_fits(v[6].arg))
            return reject;
        out.name = operator_name(v[5], v[4].cls, v[6].arg);
        take_modifier(out.name);
        break;
    // function_form ::= "__0" "t" class_name simple_name argument_list member_quals thunk_delta
    case act_form_thunk:
        if (!list_fits(v[6].arg))
            return reject;
        out.name = new_name(NK_PLAIN, v[4].cls, v[5].text, v[6].arg);
        take_modifier(out.name);
        out.name->thunk_delta_text = v[8].text;
        break;
    // function_form ::= "__0" "h" class_name operator_code argument_list member_quals thunk_delta
    case act_form_thunk_operator:
        if (!list_fits(v[6].arg))
            return reject;
        out.name = operator_name(v[5], v[4].cls, v[6].arg);
        take_modifier(out.name);
        out.name->thunk_delta_text = v[8].text;
        break;
    // function_form ::= "__0" "p" class_component selector member_quals category_opt
    case act_form_method:
        out.name = new_name(NK_METHOD, v[4].cls, v[5].text, v[7].arg);
        take_modifier(out.name);
        break;
    // data_form ::= "__0" "N" qualifier_list simple_name
    case act_form_data:
        out.name = new_name(NK_PLAIN, nullptr, v[5].text, nullptr);
        break;
    // data_form ::= "__0" "d" class_name simple_name
    case act_form_member_data:
        out.name = new_name(NK_PLAIN, v[4].cls, v[5].text, nullptr);
        break;
    // type_form ::= "__0" "T" type
    case act_form_type: {
        dem_arg *type = v[4].arg;
        out.name = new_name(NK_TYPE, nullptr, nullptr, nullptr);
        out.name->type = type;
        if (type->kind == AK_CLASS) {
            out.name->qualifier = type->payload.cls->parent;
            type->payload.cls->parent = nullptr;
        }
        break;
    }
    // number ::= "A" ... "Z" | "a" ... "z"
    case act_number_letter:
        out.number = ll_cur_char >= 'a' ? ll_cur_char - 71 : ll_cur_char - 65;
        break;
    // number ::= "0" number
    case act_number_zero:
        out.number = v[1].number + 52;
        break;
    // length ::= number   (the identifier that follows is this long)
    case act_length:
        ll_id_size = v[0].number;
        break;
    // simple_name ::= length identifier
    case act_simple_name:
        out.text = copy_text(v[1].text, v[0].number);
        break;
    // selector ::= length identifier   (each "__" reads as ":")
    case act_selector: {
        int n = v[0].number;
        const char *id = v[1].text;
        char *sel = static_cast<char *>(allocate((unsigned)n + 1));
        int k = 0;
        for (int i = 0; i < n; ++i) {
            if (id[i] == '_' && i + 1 < n && id[i + 1] == '_') {
                sel[k++] = ':';
                ++i;
            } else {
                sel[k++] = id[i];
            }
        }
        deallocate(n - k);
        out.text = sel;
        break;
    }
    // category_opt ::= "C" length identifier | "$" length identifier
    case act_category:
        out.arg = new_arg(AK_CATEGORY);
        out.arg->payload.text = copy_text(v[2].text, v[1].number);
        break;
    // qualifier_list ::= qualifier_list "5" class_name
    case act_qualifier_class:
        v[2].cls->parent = v[0].cls;
        out.cls = v[2].cls;
        break;
    // class_name ::= qualifier_list class_component
    case act_class_name:
        v[1].cls->parent = v[0].cls;
        out.cls = v[1].cls;
        break;
    // class_component ::= tag_opt simple_name template_args_opt
    case act_class_component:
        out.cls = new_record<dem_class>();
        out.cls->name = v[1].text;
        out.cls->template_args = v[2].arg;
        break;
    // function_name ::= qualifier_list simple_name
    case act_function_name:
        out.text = v[1].text;
        break;
    // save_template ::= empty   (after "7");  save_member ::= empty
    case act_save_modifier:
        out.save_modifier = current_modifier;
        reset_current_modifier();
        break;
    // save_member_const ::= empty   (after "C" "F" ... member_quals)
    case act_save_modifier_const:
        out.save_modifier = current_modifier | MOD_CONST;
        reset_current_modifier();
        break;
    // template_args_opt ::= "7" save_template template_arg_list "_"
    case act_template_args:
        current_modifier = v[1].save_modifier;
        if (!list_fits(v[2].arg))
            return reject;
        out.arg = v[2].arg;
        break;
    // template_arg_list ::= template_arg_list template_arg
    // argument_list ::= argument_list argument
    case act_append_next:
        out.arg = append_next(v[0].arg, v[1].arg);
        break;
    // template_arg ::= "4" value
    case act_template_value:
        out.arg = new_arg(AK_VALUE);
        out.arg->payload.text = v[1].text;
        break;
    // template_arg ::= "4" value "n"
    case act_template_negative:
        out.arg = new_arg(AK_VALUE);
        out.arg->payload.text = negative_text(v[1].text);
        break;
    // template_arg ::= "4" function_form "_" | "4" data_form "_"
    case act_template_name:
        out.arg = new_arg(AK_NAME);
        out.arg->payload.name = v[1].name;
        break;
    // value ::= number
    case act_value_number:
        out.text = convert_number(v[0].number);
        break;
    // value ::= "8" length identifier
    case act_value_identifier:
        out.text = copy_text(v[2].text, v[1].number);
        break;
    // thunk_delta ::= value "n"
    case act_thunk_negative:
        out.text = negative_text(v[0].text);
        break;
    // member_quals ::= "K"
    case act_quals_const:
        current_modifier |= MOD_CONST;
        break;
    // member_quals ::= "K" "W"
    case act_quals_const_volatile:
        current_modifier |= MOD_CONST | MOD_VOLATILE;
        break;
    // member_quals ::= "W"
    case act_quals_volatile:
        current_modifier |= MOD_VOLATILE;
        break;
    // member_quals ::= "T"
    case act_quals_static:
        current_modifier |= MOD_STATIC;
        break;
    // operator_code ::= "ml" | "md" | ... | "da"
    case act_operator_code:
        out.text = operator_codes[rule.arg].text;
        out.conv_type = nullptr;
        break;
    // operator_code ::= "o" "p" argument
    case act_conversion_code:
        out.text = "O";
        out.conv_type = v[2].arg;
        break;
    // back_reference ::= "N" number number
    case act_repeat:
        out.arg = new_arg(AK_REPEAT);
        out.arg->payload.count = v[1].number;
        out.arg->link.index = v[2].number;
        break;
    // back_reference ::= "T" number
    case act_back_reference:
        out.arg = new_arg(AK_BACKREF);
        out.arg->link.index = v[1].number;
        break;
    // type ::= declarator_list base_type
    case act_type: {
        dem_arg *chain = v[0].arg;
        dem_arg *base = v[1].arg;
        base->modifier = current_modifier;
        reset_current_modifier();
        if (!chain) {
            out.arg = base;
        } else if (base->kind == AK_FUNCTION) {
            base->payload.func->declarator_chain = chain;
            out.arg = base;
        } else {
            dem_arg *last = chain;
            while (last->link.element)
                last = last->link.element;
            last->link.element = base;
            out.arg = chain;
        }
        break;
    }
    // declarator_list ::= declarator_list declarator
    case act_append_declarator: {
        dem_arg *chain = v[0].arg;
        if (!chain) {
            out.arg = v[1].arg;
            break;
        }
        dem_arg *last = chain;
        while (last->link.element)
            last = last->link.element;
        last->link.element = v[1].arg;
        out.arg = chain;
        break;
    }
    // cv_code ::= "C"
    case act_cv_const:
        current_modifier |= MOD_CONST;
        break;
    // cv_code ::= "S"
    case act_cv_signed:
        current_modifier |= MOD_SIGNED;
        break;
    // cv_code ::= "U"
    case act_cv_unsigned:
        current_modifier |= MOD_UNSIGNED;
        break;
    // cv_code ::= "V"
    case act_cv_volatile:
        current_modifier |= MOD_VOLATILE;
        break;
    // declarator ::= "P"
    case act_pointer:
        out.arg = new_declarator(DECL_POINTER);
        break;
    // declarator ::= "R"
    case act_reference:
        out.arg = new_declarator(DECL_REFERENCE);
        break;
    // declarator ::= "A" number
    case act_array_number:
        out.arg = new_declarator(DECL_ARRAY);
        out.arg->dimension = convert_number(v[1].number);
        break;
    // declarator ::= "A" "8" length identifier
    case act_array_identifier:
        out.arg = new_declarator(DECL_ARRAY);
        out.arg->dimension = copy_text(v[3].text, v[2].number);
        break;
    // base_type ::= "v" | "b" | "c" | "s" | "i" | "l" | "f" | "d" | "D" | "L" | "e" | "G" | "w"
    case act_simple_type:
        out.arg = new_arg(AK_SIMPLE);
        out.arg->payload.code = ll_cur_char;
        break;
    // base_type ::= "6" class_name
    case act_class_type:
        out.arg = new_arg(AK_CLASS);
        out.arg->payload.cls = v[1].cls;
        break;
    // base_type ::= function_type
    case act_function_base:
        out.arg = new_arg(AK_FUNCTION);
        out.arg->payload.func = v[0].func;
        break;
    // base_type ::= "M" class_name "D" argument
    case act_member_pointer: {
        dem_member *m = new_record<dem_member>();
        m->qualifier = v[1].cls;
        m->type = v[3].arg;
        out.arg = new_arg(AK_MEMBER_POINTER);
        out.arg->payload.member = m;
        break;
    }
    // function_type ::= "F" argument_list "_" argument
    case act_function_type:
        if (!list_fits(v[1].arg))
            return reject;
        out.func = new_record<dem_func>();
        out.func->args = v[1].arg;
        out.func->return_type = v[3].arg;
        break;
    // function_type ::= "M" class_name "F" argument_list member_quals save_member "_" argument
    //                 | "M" class_name "C" "F" argument_list member_quals save_member_const "_" argument
    case act_member_function_type: {
        int n = rule.length;
        current_modifier = v[n - 3].save_modifier;
        if (!list_fits(v[n - 5].arg))
            return reject;
        out.func = new_record<dem_func>();
        out.func->qualifier = v[1].cls;
        out.func->args = v[n - 5].arg;
        out.func->return_type = v[n - 1].arg;
        break;
    }
    }
    return 0;
}

// The move of state on token, or no_move.
const int no_move = -32768;

int find_action(int state, int token)
{
    for (int i = action_start[state]; i < action_start[state + 1]; ++i)
        if (actions[i].token == token)
            return actions[i].move;
    return no_move;
}

int find_goto(int nonterminal, int state)
{
    for (int i = goto_start[nonterminal]; i < goto_start[nonterminal + 1]; ++i)
        if (gotos[i].from == state)
            return gotos[i].to;
    return -1; // never: every reduction has its goto
}

} // namespace

// A state that only reduces does so without reading a token; the others
// read one (a negative token is the end) and shift, reduce or accept by
// the table.  The depth of nesting costs no native stack; a parse that
// needs more than max_depth entries is rejected.
int __dem_vorn0_yyparse()
{
    // However the parse ends, the stacks are back in their arrays after it.
    struct stacks_released {
        ~stacks_released() { release_stacks(); }
    } release;
    int top = 0;
    int token = -1; // none read yet
    state_stack[0] = 0;
    value_stack[0] = parse_value();
    for (;;) {
        int state = state_stack[top];
        int r = default_reduction[state];
        if (r < 0) {
            if (token < 0) {
                token = __dem_vorn0_yylex();
                if (token < 0)
                    token = 0;
            }
            int move = find_action(state, token);
            if (move == no_move)
                return 1;
            if (move == -1)
                return 0;
            if (move >= 0) {
                if (top + 1 >= __dem_vorn0_yymaxdepth && !grow_stacks())
                    return 1;
                ++top;
                state_stack[top] = (short)move;
                value_stack[top] = parse_value();
                if (token == identifier)
                    value_stack[top].text = __dem_vorn0_yytext;
                else
                    value_stack[top].number = token;
                token = -1;
                continue;
            }
            r = -2 - move;
        }
        int n = rules[r].length;
        parse_value *v = value_stack + top - n + 1;
        parse_value out = n > 0 ? v[0] : parse_value();
        if (reduce(r, v, out) != 0)
            return 1;
        top -= n;
        int next = find_goto(rules[r].lhs, state_stack[top]);
        if (top + 1 >= __dem_vorn0_yymaxdepth && !grow_stacks())
            return 1;
        ++top;
        state_stack[top] = (short)next;
        value_stack[top] = out;
    }
}

} // namespace vorn0

using namespace vorn0;

int __dem_parse_vorn0(const char *symbol)
{
    reset_output();
    __result = nullptr;
    current_modifier = 0;
    __startup(symbol, __name_buffer);
    if (in_buffer[in_len] != '\0') // longer than an int can count
        return 1;
    if (__dem_vorn0_yyparse() != 0)
        return 1;
    // The symbol is refused when printing it would need more pending
    // function types than fp_stack holds.
    return fp_stack_fits(__result) ? 0 : 1;
}
