#!/usr/bin/env python3
# Builds the LALR(1) tables of the vorn0 parser from the grammar below and
# writes them as constant arrays to tables.cpp next to this script.
#
#   python3 make_tables.py            (rewrites tables.cpp)
#
# Grammar lines:  lhs : symbols... = action [argument]
# 'x' is the character token x, IDENT the identifier token, nothing after
# ':' the empty production.  Conflicts are decided the way an LALR(1)
# generator decides them by default: shift before reduce, and between two
# reductions the production listed first.  Empty helper symbols named
# save_* stand for actions run in the middle of a production.
import os
import sys

OPERATORS = [
    ("ml", "*"), ("md", "%"), ("mi", "-"), ("rs", ">>"), ("ne", "!="), ("gt", ">"),
    ("ge", ">="), ("or", "|"), ("aa", "&&"), ("nt", "!"), ("pp", "++"), ("as", "="),
    ("apl", "+="), ("amu", "*="), ("amd", "%="), ("ars", ">>="), ("aor", "|="), ("cm", ","),
    ("dv", "/"), ("pl", "+"), ("ls", "<<"), ("eq", "=="), ("lt", "<"), ("le", "<="),
    ("ad", "&"), ("er", "^"), ("oo", "||"), ("co", "~"), ("mm", "--"), ("rf", "->"),
    ("ami", "-="), ("gdv", "/="), ("als", "<<="), ("gad", "&="), ("aer", "^="), ("rm", "->*"),
    ("cl", "()"), ("vc", "[]"), ("ct1", "C1"), ("ct2", "C2"), ("ct3", "C3"), ("ct", "C"),
    ("cu", "C"), ("dt1", "D1"), ("dt2", "D2"), ("dt", "D"), ("du", "D"), ("nw", "new"),
    ("dl", "delete"), ("na", "new[]"), ("da", "delete[]"),
]

BASE_TYPES = "vbcsilfdDLeGw"


def grammar_text():
    g = []
    add = g.append
    add("mangled_name : function_form = accept_form")
    add("mangled_name : data_form = accept_form")
    add("mangled_name : type_form = accept_form")
    add("mangled_name : unsupported_form = reject_form")
    add("mangled_name : = reject_form")
    pre = "'_' '_' '0'"
    add(f"function_form : {pre} 'F' function_name argument_list = form_function")
    add(f"function_form : {pre} 'C' function_name argument_list = form_static_ctor")
    add(f"function_form : {pre} 'D' function_name argument_list = form_static_dtor")
    add(f"function_form : {pre} 'f' class_name simple_name argument_list member_quals = form_member_function")
    add(f"function_form : {pre} 'O' operator_code qualifier_list argument_list = form_operator")
    add(f"function_form : {pre} 'o' class_name operator_code argument_list member_quals = form_member_operator")
    add(f"function_form : {pre} 't' class_name simple_name argument_list member_quals thunk_delta = form_thunk")
    add(f"function_form : {pre} 'h' class_name operator_code argument_list member_quals thunk_delta = form_thunk_operator")
    add(f"function_form : {pre} 'p' class_component selector member_quals category_opt = form_method")
    add(f"data_form : {pre} 'N' qualifier_list simple_name = form_data")
    add(f"data_form : {pre} 'd' class_name simple_name = form_member_data")
    add(f"type_form : {pre} 'T' type = form_type")
    add(f"unsupported_form : {pre} 'P' = nothing")
    add(f"unsupported_form : {pre} 'X' number = nothing")
    add(f"unsupported_form : {pre} 'V' class_name = nothing")
    for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz":
        add(f"number : '{c}' = number_letter")
    add("number : '0' number = number_zero")
    add("length : number = length")
    add("simple_name : length IDENT = simple_name")
    add("selector : length IDENT = selector")
    add("category_opt : = nothing")
    add("category_opt : 'C' length IDENT = category")
    add("category_opt : '$' length IDENT = category")
    add("qualifier_list : = nothing")
    add("qualifier_list : qualifier_list '1' simple_name = pass")
    add("qualifier_list : qualifier_list '5' class_name = qualifier_class")
    add("class_name : qualifier_list class_component = class_name")
    add("class_component : tag_opt simple_name template_args_opt = class_component")
    add("tag_opt : = nothing")
    add("tag_opt : '2' tag = nothing")
    add("tag : number = nothing")
    add("tag : '8' length IDENT = nothing")
    add("function_name : qualifier_list simple_name = function_name")
    add("template_args_opt : = nothing")
    add("save_template : = save_modifier")
    add("template_args_opt : '7' save_template template_arg_list '_' = template_args")
    add("template_arg_list : template_arg = pass")
    add("template_arg_list : template_arg_list template_arg = append_next")
    add("template_arg : argument = pass")
    add("template_arg : '4' value = template_value")
    add("template_arg : '4' value 'n' = template_negative")
    add("template_arg : '4' function_form '_' = template_name")
    add("template_arg : '4' data_form '_' = template_name")
    add("value : number = value_number")
    add("value : '8' length IDENT = value_identifier")
    add("thunk_delta : value = pass")
    add("thunk_delta : value 'n' = thunk_negative")
    add("member_quals : = nothing")
    add("member_quals : 'K' = quals_const")
    add("member_quals : 'K' 'W' = quals_const_volatile")
    add("member_quals : 'W' = quals_volatile")
    add("member_quals : 'T' = quals_static")
    for i, (code, _) in enumerate(OPERATORS):
        add("operator_code : " + " ".join(f"'{c}'" for c in code) + f" = operator_code {i}")
    add("operator_code : 'o' 'p' argument = conversion_code")
    add("argument_list : argument = pass")
    add("argument_list : argument_list argument = append_next")
    add("argument : type = pass")
    add("argument : back_reference = pass")
    add("back_reference : 'N' number number = repeat")
    add("back_reference : 'T' number = back_reference")
    add("type : declarator_list base_type = type")
    add("declarator_list : = nothing")
    add("declarator_list : declarator_list cv_code = pass")
    add("declarator_list : declarator_list declarator = append_declarator")
    add("cv_code : 'C' = cv_const")
    add("cv_code : 'S' = cv_signed")
    add("cv_code : 'U' = cv_unsigned")
    add("cv_code : 'V' = cv_volatile")
    add("declarator : 'P' = pointer")
    add("declarator : 'R' = reference")
    add("declarator : 'A' number = array_number")
    add("declarator : 'A' '8' length IDENT = array_identifier")
    for c in BASE_TYPES:
        add(f"base_type : '{c}' = simple_type")
    add("base_type : '6' class_name = class_type")
    add("base_type : function_type = function_base")
    add("base_type : 'M' class_name 'D' argument = member_pointer")
    add("function_type : 'F' argument_list '_' argument = function_type")
    add("save_member : = save_modifier")
    add("function_type : 'M' class_name 'F' argument_list member_quals save_member '_' argument = member_function_type")
    add("save_member_const : = save_modifier_const")
    add("function_type : 'M' class_name 'C' 'F' argument_list member_quals save_member_const '_' argument = member_function_type")
    return g


class Grammar:
    def __init__(self, lines):
        self.rules = []  # (lhs, rhs tuple, action, arg, text)
        for line in lines:
            left, right = line.split(" = ")
            lhs, rhs = left.split(" : ") if " : " in left else (left.rstrip(" :"), "")
            lhs = lhs.strip()
            syms = tuple(s for s in rhs.split())
            parts = right.split()
            self.rules.append((lhs, syms, parts[0], int(parts[1]) if len(parts) > 1 else 0, line))
        self.nonterms = []
        for r in self.rules:
            if r[0] not in self.nonterms:
                self.nonterms.append(r[0])
        self.start = self.rules[0][0]
        # rule 0 is the augmented start
        self.rules.insert(0, ("$accept", (self.start, "$end"), "accept", 0, "$accept : mangled_name $end"))
        self.terms = ["$end", "IDENT"]
        for r in self.rules:
            for s in r[1]:
                if self.is_term(s) and s not in self.terms:
                    self.terms.append(s)
        self.by_lhs = {}
        for i, r in enumerate(self.rules):
            self.by_lhs.setdefault(r[0], []).append(i)
        self.compute_first()

    def is_term(self, s):
        return s.startswith("'") or s in ("IDENT", "$end")

    def compute_first(self):
        self.nullable = set()
        self.first = {n: set() for n in self.nonterms + ["$accept"]}
        changed = True
        while changed:
            changed = False
            for lhs, rhs, *_ in self.rules:
                f = self.first_seq(rhs)
                if not f[0] <= self.first[lhs]:
                    self.first[lhs] |= f[0]
                    changed = True
                if f[1] and lhs not in self.nullable:
                    self.nullable.add(lhs)
                    changed = True

    def first_seq(self, seq):
        out = set()
        for s in seq:
            if self.is_term(s):
                out.add(s)
                return out, False
            out |= self.first[s]
            if s not in self.nullable:
                return out, False
        return out, True


def closure0(g, items):
    res = set(items)
    todo = list(items)
    while todo:
        r, d = todo.pop()
        rhs = g.rules[r][1]
        if d < len(rhs) and not g.is_term(rhs[d]):
            for p in g.by_lhs[rhs[d]]:
                if (p, 0) not in res:
                    res.add((p, 0))
                    todo.append((p, 0))
    return res


def closure1(g, items):
    # items: set of (rule, dot, lookahead)
    res = set(items)
    todo = list(items)
    while todo:
        r, d, a = todo.pop()
        rhs = g.rules[r][1]
        if d < len(rhs) and not g.is_term(rhs[d]):
            f, nul = g.first_seq(rhs[d + 1:])
            las = set(f)
            if nul:
                las.add(a)
            for p in g.by_lhs[rhs[d]]:
                for b in las:
                    if (p, 0, b) not in res:
                        res.add((p, 0, b))
                        todo.append((p, 0, b))
    return res


def build(g):
    start = frozenset([(0, 0)])
    kernels = [start]
    index = {start: 0}
    gotos = {}
    i = 0
    while i < len(kernels):
        cl = closure0(g, kernels[i])
        nxt = {}
        for r, d in cl:
            rhs = g.rules[r][1]
            if d < len(rhs) and rhs[d] != "$end":  # $end is accepted, never shifted
                nxt.setdefault(rhs[d], set()).add((r, d + 1))
        for sym in sorted(nxt):
            k = frozenset(nxt[sym])
            if k not in index:
                index[k] = len(kernels)
                kernels.append(k)
            gotos[(i, sym)] = index[k]
        i += 1
    # lookaheads by spontaneous generation and propagation
    la = {(s, it): set() for s, k in enumerate(kernels) for it in k}
    la[(0, (0, 0))].add("#start")
    prop = {}
    for s, k in enumerate(kernels):
        for it in k:
            cl = closure1(g, {(it[0], it[1], "#")})
            for r, d, a in cl:
                rhs = g.rules[r][1]
                if d < len(rhs) and rhs[d] != "$end":
                    t = gotos[(s, rhs[d])]
                    target = (t, (r, d + 1))
                    if a == "#":
                        prop.setdefault((s, it), []).append(target)
                    else:
                        la[target].add(a)
    changed = True
    while changed:
        changed = False
        for src, targets in prop.items():
            for t in targets:
                if not la[src] <= la[t]:
                    la[t] |= la[src]
                    changed = True
    return kernels, gotos, la


def tables(g):
    kernels, gotos, la = build(g)
    actions = []  # per state: dict term -> ('s', state) | ('r', rule) | ('a',)
    conflicts = []
    for s, k in enumerate(kernels):
        kitems = {(r, d, a) for (r, d) in k for a in la[(s, (r, d))]}
        cl = closure1(g, kitems)
        act = {}
        for t in g.terms:
            if (s, t) in gotos and t != "$end":
                act[t] = ("s", gotos[(s, t)])
        for r, d, a in sorted(cl):
            rhs = g.rules[r][1]
            if r == 0 and d == 1:
                if a == "#start":
                    act["$end"] = ("a",)
                continue
            if d == len(rhs):
                a = "$end" if a == "#start" else a
                old = act.get(a)
                if old is None:
                    act[a] = ("r", r)
                elif old[0] == "s":
                    conflicts.append((s, a, "shift/reduce", old, r))
                elif old[0] == "r" and old[1] != r:
                    conflicts.append((s, a, "reduce/reduce", old, r))
                    if r < old[1]:
                        act[a] = ("r", r)
        actions.append(act)
    return kernels, gotos, actions, conflicts


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def token_code(t):
    if t == "$end":
        return "0"
    if t == "IDENT":
        return "identifier"
    c = t[1:-1]
    return "'\\''" if c == "'" else f"'{c}'"


def main():
    g = Grammar(grammar_text())
    kernels, gotos, actions, conflicts = tables(g)
    nstates = len(kernels)
    # Reductions that set identifier mode or read ll_cur_char must happen
    # without a lookahead being read: their states hold nothing else.
    for s, act in enumerate(actions):
        reds = {a[1] for a in act.values() if a[0] == "r"}
        for r in reds:
            if g.rules[r][2] in ("length", "number_letter", "simple_type", "cv_const", "pointer"):
                if len(act) != len(g.terms) and (len(reds) != 1 or any(a[0] != "r" for a in act.values())):
                    sys.exit(f"state {s}: rule {g.rules[r][4]} needs a lookahead")
    out = []
    w = out.append
    w("// Generated by make_tables.py from its grammar; do not edit by hand.")
    w("// The LALR(1) tables of the vorn0 parser and its operator codes.")
    w('#include "vorn0.h"')
    w("")
    w("namespace vorn0 {")
    w("")
    w("const operator_row operator_codes[] = {")
    for code, text in OPERATORS:
        w(f"    {{{cstr(code)}, {cstr(text)}}},")
    w("};")
    w("")
    w("// One row a production: its left side, its length and its action.")
    w("const rule_row rules[] = {")
    for i, (lhs, rhs, action, arg, text) in enumerate(g.rules):
        lhs_id = g.nonterms.index(lhs) if lhs in g.nonterms else -1
        w(f"    {{{lhs_id}, {len(rhs)}, act_{action}, {arg}}}, // {i}: {text.split(' = ')[0]}")
    w("};")
    w("")
    # per state: the reduction taken without a lookahead, or -1
    defaults = []
    for s, act in enumerate(actions):
        vals = set(act.values())
        if len(vals) == 1 and next(iter(vals))[0] == "r" and len(act) >= 1:
            # a state whose only move is one reduction takes it at once
            only_reduce = all(a[0] == "r" for a in act.values())
            defaults.append(next(iter(vals))[1] if only_reduce else -1)
        else:
            defaults.append(-1)
    # A state that only reduces does so whatever comes next.
    w("// The reduction a state makes without reading a token, or -1.")
    w("const short default_reduction[] = {")
    for i in range(0, nstates, 16):
        w("    " + " ".join(f"{d}," for d in defaults[i:i + 16]))
    w("};")
    w("")
    w("// Moves on a token: shift (state >= 0), reduce (-2 - rule) or accept")
    w("// (-1); rows of one state are contiguous, found through action_start.")
    rows = []
    starts = []
    for s, act in enumerate(actions):
        starts.append(len(rows))
        if defaults[s] >= 0:
            continue
        for t in sorted(act, key=lambda t: g.terms.index(t)):
            a = act[t]
            v = a[1] if a[0] == "s" else (-1 if a[0] == "a" else -2 - a[1])
            rows.append((token_code(t), v))
    starts.append(len(rows))
    w("const action_row actions[] = {")
    for i in range(0, len(rows), 6):
        w("    " + " ".join(f"{{{t}, {v}}}," for t, v in rows[i:i + 6]))
    w("};")
    w("const int action_start[] = {")
    for i in range(0, len(starts), 16):
        w("    " + " ".join(f"{x}," for x in starts[i:i + 16]))
    w("};")
    w("")
    w("// The state after a reduction: rows (nonterminal, from state, to state).")
    grows = sorted((g.nonterms.index(sym), s, t) for (s, sym), t in gotos.items() if sym in g.nonterms)
    gstart = []
    for n in range(len(g.nonterms)):
        gstart.append(next((i for i, r in enumerate(grows) if r[0] == n), len(grows)))
    gstart.append(len(grows))
    w("const goto_row gotos[] = {")
    for i in range(0, len(grows), 8):
        w("    " + " ".join(f"{{{s}, {t}}}," for _, s, t in grows[i:i + 8]))
    w("};")
    w("const int goto_start[] = {")
    for i in range(0, len(gstart), 16):
        w("    " + " ".join(f"{x}," for x in gstart[i:i + 16]))
    w("};")
    w("")
    w("} // namespace vorn0")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tables.cpp")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"{nstates} states, {len(rows)} action rows, {len(grows)} goto rows, "
          f"{len(conflicts)} conflicts", file=sys.stderr)
    for c in conflicts:
        s, a, kind, old, r = c
        print(f"  state {s} on {a}: {kind} {old} vs rule {r} ({g.rules[r][4]})", file=sys.stderr)
    print("nonterminals:", " ".join(f"{i}={n}" for i, n in enumerate(g.nonterms)), file=sys.stderr)


if __name__ == "__main__":
    main()
