#!/usr/bin/env python3
"""Random scalar scripts for the evaluators' fuzz target (fuzz_jass_diff).

Mutation rarely keeps a script well typed for long, and flat code only
runs what is, so this writes whole programs: globals and functions of
integers, reals and booleans that call one another (recursion bounded by a
depth counter), with ifs, loops, exitwhens, returns, now and then a native
(Show, Sleep) or an ill-typed operand. Each program is written twice, of
even length (each function called) and of odd length (each started as a
script thread); every file is at most the 2048 bytes the target reads.

    python3 tests/fuzz/jass_diff_programs.py DIR COUNT SEED [--heavy] [--lanes]
    build-fuzz/fuzz_jass_diff -runs=0 DIR     # or one by one, to list all

--heavy gives some loops passes up to and past the loop limit; --lanes
adds values that differ by player (a global set from the local player).
"""
import os
import random
import sys

TYPES = ["integer", "real", "boolean"]
DEFAULTS = {"integer": "1", "real": "1.5", "boolean": "true"}
INTEGERS = ["0", "1", "2", "3", "7", "13", "-1", "2147483647", "-2147483648", "$10", "0x7f", "017", "'a'",
            "'abcd'", "100000", "65536", "46341"]
REALS = ["0.", ".5", "1.5", "-2.25", "3.0", "1000000.", "0.1", "-0.", "33.3"]


class Program:
    def __init__(self, rng, heavy, lanes):
        self.r = rng
        self.heavy = heavy
        self.lanes = lanes
        self.globals = []  # (name, type)
        self.funcs = []  # (name, [(param, type)], return type)

    def literal(self, t):
        r = self.r
        if t == "integer":
            return r.choice(INTEGERS + [str(r.randint(-50, 50))])
        if t == "real":
            return r.choice(REALS + ["%d.%d" % (r.randint(-9, 9), r.randint(0, 99))])
        return r.choice(["true", "false"])

    def variable(self, scope, t):
        names = [n for n, tt in scope + self.globals if tt == t]
        return self.r.choice(names) if names else None

    @staticmethod
    def assignable(scope):
        return [v for v in scope if not v[0].startswith("p")]  # parameters are not assigned

    def expr(self, scope, t, d=0):
        r = self.r
        if r.random() < 0.03:
            t = r.choice(TYPES)  # an operand of another type now and then
        if d > 3 or r.random() < 0.3:
            v = self.variable(scope, t) if r.random() < 0.7 else None
            return v or self.literal(t)
        k = r.random()
        if t != "boolean":
            if k < 0.55:
                a = self.expr(scope, t if r.random() < 0.8 else r.choice(TYPES[:2]), d + 1)
                b = self.expr(scope, t if r.random() < 0.8 else r.choice(TYPES[:2]), d + 1)
                return "(%s %s %s)" % (a, r.choice("+-*/+-*"), b)
            if k < 0.65:
                return "(-%s)" % self.expr(scope, t, d + 1)
            if k < 0.85:
                return self.call(scope, t, d)
            return self.expr(scope, t, d + 1)
        if k < 0.4:
            ct = r.choice(["integer", "real", "integer", "boolean"])
            op = r.choice(["==", "!="] if ct == "boolean" else ["<", "<=", ">", ">=", "==", "!="])
            other = ct if r.random() < 0.85 else r.choice(TYPES[:2])
            return "(%s %s %s)" % (self.expr(scope, ct, d + 1), op, self.expr(scope, other, d + 1))
        if k < 0.6:
            return "(%s %s %s)" % (self.expr(scope, t, d + 1), r.choice(["and", "or"]), self.expr(scope, t, d + 1))
        if k < 0.7:
            return "(not %s)" % self.expr(scope, t, d + 1)
        if k < 0.85:
            return self.call(scope, t, d)
        return self.literal(t)

    def callee(self, want=None):
        """An earlier function mostly, the one being written now and then."""
        r = self.r
        fs = [f for f in self.funcs[:-1] if want is None or f[2] == want]
        last = self.funcs[-1] if self.funcs else None
        if last and (want is None or last[2] == want) and (not fs or r.random() < 0.1):
            fs = [last]
        return r.choice(fs) if fs else None

    def call(self, scope, t, d):
        f = self.callee(t)
        if not f:
            return self.literal(t)
        return "%s(%s)" % (f[0], ", ".join(self.expr(scope, pt, d + 2) for _, pt in f[1]))

    def any_call(self, scope):
        f = self.callee()
        if not f:
            return "Show(1)"
        return "%s(%s)" % (f[0], ", ".join(self.expr(scope, pt, 2) for _, pt in f[1]))

    def returning(self, out, pad, value):
        out.append("%sset dep = dep - 1" % pad)
        out.append("%sreturn%s" % (pad, " " + value if value else ""))

    def statements(self, scope, ret, depth, counters, out, ind):
        r = self.r
        pad = "  " * ind
        for _ in range(r.randint(1, 4 if depth < 2 else 2)):
            k = r.random()
            targets = [v for v in self.assignable(scope) + self.globals if v[0] not in counters]
            if k < 0.35 or k >= 0.89:
                n, t = r.choice(targets)
                out.append("%sset %s = %s" % (pad, n, self.expr(scope, t)))
            elif k < 0.5 and depth < 3:
                out.append("%sif %s then" % (pad, self.expr(scope, "boolean")))
                self.statements(scope, ret, depth + 1, counters, out, ind + 1)
                if r.random() < 0.4:
                    out.append("%selseif %s then" % (pad, self.expr(scope, "boolean")))
                    self.statements(scope, ret, depth + 1, counters, out, ind + 1)
                if r.random() < 0.5:
                    out.append("%selse" % pad)
                    self.statements(scope, ret, depth + 1, counters, out, ind + 1)
                out.append("%sendif" % pad)
            elif k < 0.65 and depth < 3:
                free = [n for n, t in self.assignable(scope) if t == "integer" and n not in counters]
                if not free:
                    continue
                v = r.choice(free)
                bound = r.randint(0, 8)
                if self.heavy and depth == 0 and r.random() < 0.3:
                    bound = r.choice([1000, 299999, 300000, 300001, 400000])
                out.append("%sset %s = 0" % (pad, v))
                out.append("%sloop" % pad)
                out.append("%s  exitwhen %s >= %d" % (pad, v, bound))
                self.statements(scope, ret, depth + 1, counters + [v], out, ind + 1)
                if r.random() < 0.3:
                    out.append("%s  exitwhen %s" % (pad, self.expr(scope, "boolean")))
                out.append("%s  set %s = %s + 1" % (pad, v, v))
                out.append("%sendloop" % pad)
            elif k < 0.72:
                if ret != "nothing":
                    self.returning(out, pad, self.expr(scope, ret))
                elif r.random() < 0.3:
                    self.returning(out, pad, "")
                else:
                    out.append("%scall %s" % (pad, self.any_call(scope)))
            elif k < 0.8:
                out.append("%scall %s" % (pad, self.any_call(scope)))
            elif k < 0.83:
                out.append("%scall Show(%s)" % (pad, self.expr(scope, r.choice(TYPES))))
            elif k < 0.85:
                out.append("%scall Sleep(%s)" % (pad, r.choice(["0", "1", "5"])))
            elif k < 0.87 and self.lanes:
                ints = [v[0] for v in targets if v[1] == "integer"]
                if ints and r.random() < 0.5:
                    out.append("%sset %s = H2I(GetLocalPlayer()) - 1000" % (pad, r.choice(ints)))
                else:
                    out.append("%sif H2I(GetLocalPlayer()) == 1003 then" % pad)
                    self.statements(scope, ret, depth + 1, counters, out, ind + 1)
                    out.append("%sendif" % pad)
            elif counters:
                out.append("%sexitwhen %s" % (pad, self.expr(scope, "boolean")))

    def text(self):
        r = self.r
        out = ["globals"]
        for i in range(r.randint(1, 4)):
            t = r.choice(TYPES)
            self.globals.append(("g%d" % i, t))
            out.append("  %s g%d%s" % (t, i, " = " + self.literal(t) if r.random() < 0.7 else ""))
        out += ["  integer dep = 0", "endglobals"]
        if self.lanes:
            out += ["function H2I takes handle h returns integer", "  return h", "  return 0", "endfunction"]
        for fi in range(r.randint(1, 5)):
            params = [("p%d" % j, r.choice(TYPES)) for j in range(r.randint(0, 3))]
            ret = r.choice(TYPES + ["nothing"])
            self.funcs.append(("F%d" % fi, params, ret))
            scope = list(params)
            takes = ", ".join("%s %s" % (t, n) for n, t in params) or "nothing"
            out.append("function F%d takes %s returns %s" % (fi, takes, ret))
            for j in range(r.randint(0, 3)):
                t = r.choice(TYPES + ["integer"])
                init = " = " + self.expr(scope, t) if r.random() < 0.6 else ""
                out.append("  local %s l%d%s" % (t, j, init))
                scope.append(("l%d" % j, t))
            if not any(t == "integer" for n, t in self.assignable(scope)):
                out.append("  local integer i = 0")
                scope.append(("i", "integer"))
            out += ["  set dep = dep + 1", "  if dep > 3 then"]
            self.returning(out, "    ", DEFAULTS.get(ret, ""))
            out.append("  endif")
            self.statements(scope, ret, 0, [], out, 1)
            self.returning(out, "  ", self.expr(scope, ret) if ret != "nothing" else "")
            out.append("endfunction")
        return "\n".join(out) + "\n"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 3:
        sys.exit(__doc__)
    outdir, count, seed = args[0], int(args[1]), int(args[2])
    os.makedirs(outdir, exist_ok=True)
    made = attempt = 0
    while made < count:
        attempt += 1
        key = seed * 1000003 + attempt
        text = Program(random.Random(key), "--heavy" in sys.argv, "--lanes" in sys.argv).text()
        if len(text) > 2047:
            continue
        for parity in (0, 1):
            with open(os.path.join(outdir, "p%d_%d" % (key, parity)), "w") as f:
                f.write(text if len(text) % 2 == parity else text + "\n")
        made += 1


main()
