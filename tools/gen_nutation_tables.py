#!/usr/bin/python3
"""Writes src/time/nutation_tables.hpp, the tables of the 1980 IAU nutation series.

Run from the repository root:

    /usr/bin/python3 tools/gen_nutation_tables.py tools/nutation_iau1980.tsv \
        > src/time/nutation_tables.hpp

Input: the 106 published terms (multipliers of l, l', F, D, Omega; the sine coefficient of
dpsi and its rate, the cosine coefficient of deps and its rate, in 0.0001").

The series is evaluated on 106 angle slots that are built from five sine-cosine pairs by
the angle-addition identities (the construction tables below).  Each coefficient table lists
slot numbers in a fixed order, from the smallest coefficient magnitude to the largest, so that
the small terms are summed first.  This script replays the construction to learn which
combination every slot holds, finds each published term's slot, takes its coefficients from
the input (the sine coefficients change sign where a slot holds the negated argument) and
checks everything it can: every term in exactly one slot, every slot used, the magnitudes in
order, and no term with a nonzero coefficient left out of a table.
"""
import sys

# Slots 0-4: (argument number, multiple - 1).
NAV1 = [0, 0, 1, 0, 2, 1, 3, 0, 4, 0]
# Slots 5-9: (slot, slot), the sum of the two angles.
NAV2 = [0, 0, 0, 5, 1, 1, 3, 3, 4, 4]
# Slots 10-105: (operation, slot, slot); 0 sum, 1 difference, 2 sum and difference, 3 end.
NAV = [
    2, 0, 1, 1, 5, 2, 2, 0, 2, 1, 0, 3, 2, 5, 8, 1, 17, 8, 1, 18, 0, 2, 0, 8, 0, 1, 3,
    2, 1, 8, 0, 17, 1, 1, 15, 1, 2, 21, 1, 1, 2, 8, 2, 0, 29, 1, 21, 2, 2, 1, 29, 2, 0, 9,
    2, 5, 4, 2, 0, 4, 0, 1, 9, 2, 1, 4, 0, 2, 9, 2, 2, 4, 1, 14, 44, 2, 0, 45, 2, 5, 44,
    2, 50, 0, 1, 36, 2, 2, 5, 45, 1, 37, 2, 2, 1, 45, 2, 1, 44, 2, 53, 1, 2, 8, 4, 1, 40, 3,
    2, 17, 4, 2, 0, 64, 1, 39, 8, 2, 27, 4, 1, 50, 18, 1, 21, 47, 2, 44, 3, 2, 44, 8,
    2, 45, 8, 1, 46, 8, 0, 67, 2, 1, 5, 74, 1, 0, 74, 2, 50, 8, 1, 5, 78, 2, 17, 53,
    2, 53, 8, 2, 0, 80, 2, 0, 81, 0, 7, 79, 1, 7, 81, 2, 1, 81, 2, 24, 44, 1, 1, 79,
    2, 27, 44,
]

# Slot numbers of the four coefficient tables, in summation order.
LLNG = [
    57, 25, 82, 34, 41, 66, 33, 36, 19, 88, 18, 104, 93, 84, 47, 28, 83, 86, 69, 75, 89, 30,
    58, 73, 46, 77, 23, 32, 59, 72, 31, 16, 74, 22, 98, 38, 62, 96, 37, 35, 6, 76, 85, 51,
    26, 10, 13, 63, 105, 52, 102, 67, 99, 15, 24, 14, 3, 100, 65, 11, 55, 68, 20, 87, 64,
    95, 27, 60, 61, 80, 91, 94, 12, 43, 71, 42, 97, 70, 7, 49, 29, 2, 5, 92, 50, 78, 56, 17,
    48, 40, 90, 8, 39, 54, 81, 21, 103, 53, 45, 101, 0, 1, 9, 44, 79, 4,
]
LLNGX = [81, 7, 97, 0, 39, 40, 9, 44, 45, 103, 101, 79, 1, 4]
LOBL = [
    51, 98, 17, 21, 5, 2, 63, 105, 38, 52, 102, 62, 96, 37, 35, 76, 36, 88, 85, 104, 93, 84,
    83, 67, 99, 8, 68, 100, 60, 61, 91, 87, 64, 80, 95, 65, 55, 94, 43, 97, 0, 71, 70, 42,
    49, 92, 50, 78, 56, 90, 48, 40, 39, 54, 1, 81, 103, 53, 45, 101, 9, 44, 79, 4,
]
LOBLX = [53, 1, 103, 9, 44, 101, 79, 4]

NSLOTS = 106


def build_slots():
    """Multipliers (l, l', F, D, Omega) of the combination held in each slot."""
    slots = []
    for i in range(5):
        arg, mult = NAV1[2 * i], NAV1[2 * i + 1] + 1
        v = [0] * 5
        v[arg] = mult
        slots.append(tuple(v))
    for i in range(5):
        a, b = slots[NAV2[2 * i]], slots[NAV2[2 * i + 1]]
        slots.append(tuple(x + y for x, y in zip(a, b)))
    for k in range(0, len(NAV), 3):
        op, i1, i2 = NAV[k:k + 3]
        assert i1 < len(slots) and i2 < len(slots), "slot used before it is built"
        a, b = slots[i1], slots[i2]
        add = tuple(x + y for x, y in zip(a, b))
        sub = tuple(x - y for x, y in zip(a, b))
        if op == 3:
            break
        if op == 0:
            slots.append(add)
        elif op == 1:
            slots.append(sub)
        elif op == 2:
            slots.append(add)
            slots.append(sub)
    assert len(slots) == NSLOTS, len(slots)
    return slots


def read_terms(path):
    terms = []
    with open(path) as f:
        for line in f:
            if line.startswith('#') or line.startswith('term') or not line.strip():
                continue
            cols = line.split('\t')
            mult = tuple(int(c) for c in cols[1:6])
            sp, spt, ce, cet = (float(c) for c in cols[6:10])
            terms.append((mult, sp, spt, ce, cet))
    assert len(terms) == NSLOTS, len(terms)
    return terms


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: gen_nutation_tables.py tools/nutation_iau1980.tsv > nutation_tables.hpp')
    slots = build_slots()
    terms = read_terms(sys.argv[1])

    # Each published argument, or its negative, is held by exactly one slot.
    by_slot = {}
    negated = []
    for mult, sp, spt, ce, cet in terms:
        neg = tuple(-x for x in mult)
        hits = [i for i, s in enumerate(slots) if s == mult or s == neg]
        assert len(hits) == 1, (mult, hits)
        i = hits[0]
        sign = 1.0
        if slots[i] == neg and slots[i] != mult:
            sign = -1.0
            negated.append(i)
        by_slot[i] = (sign * sp, sign * spt, ce, cet)
    assert sorted(by_slot) == list(range(NSLOTS))

    def table(order, pick, name):
        coeffs = [by_slot[i][pick] for i in order]
        assert len(set(order)) == len(order), name + ': slot listed twice'
        assert all(c != 0.0 for c in coeffs), name + ': zero coefficient listed'
        nonzero = {i for i in range(NSLOTS) if by_slot[i][pick] != 0.0}
        assert nonzero == set(order), name + ': nonzero terms missing'
        mags = [abs(c) for c in coeffs]
        assert mags == sorted(mags), name + ': not in order of magnitude'
        return coeffs

    clng = table(LLNG, 0, 'clng')
    clngx = table(LLNGX, 1, 'clngx')
    cobl = table(LOBL, 2, 'cobl')
    coblx = table(LOBLX, 3, 'coblx')

    def fmt_num(x):
        return repr(float(x))

    def emit(ctype, name, values, per_line, doc):
        out = ['// ' + doc,
               'inline constexpr std::array<%s, %d> %s = {' % (ctype, len(values), name)]
        strs = [fmt_num(v) if ctype == 'double' else str(v) for v in values]
        for k in range(0, len(strs), per_line):
            out.append('    ' + ', '.join(strs[k:k + per_line]) + ',')
        out.append('};')
        return '\n'.join(out)

    print('// Tables of the 1980 IAU nutation series.  Generated by tools/gen_nutation_tables.py')
    print('// from nutation_iau1980.tsv (the 106 published terms); do not edit by hand.')
    print('//')
    print('// Slots hold the cosine and sine of one integer combination of the five fundamental')
    print('// arguments.  Slots 0-4 come from sine-cosine evaluations, the others from two earlier')
    print('// slots by the angle-addition identities.  Slots holding the negative of the published')
    print('// argument (their sine coefficients carry the reversed sign):')
    neg = [str(i) for i in sorted(negated)]
    for k in range(0, len(neg), 15):
        print('//   ' + ', '.join(neg[k:k + 15]) + ('.' if k + 15 >= len(neg) else ','))
    print('#pragma once')
    print()
    print('#include <array>')
    print()
    print('namespace telva::nutation_tables {')
    print()
    print(emit('short', 'kNav1', NAV1, 10,
               'Slots 0-4: pairs (argument number, multiple - 1).'))
    print()
    print(emit('short', 'kNav2', NAV2, 10,
               'Slots 5-9: pairs (slot, slot), each the sum of the two angles.'))
    print()
    print(emit('short', 'kNav', NAV, 15,
               'Slots 10-105: triples (operation, slot, slot); 0 sum, 1 difference,\n'
               '// 2 sum then difference, 3 end.'))
    print()
    print('// Coefficients in 0.0001", smallest magnitude first, each with the slot it scales.')
    print(emit('double', 'kClng', clng, 10, 'dpsi, constant part, on sines.'))
    print(emit('short', 'kLlng', LLNG, 15, 'Slots of kClng.'))
    print()
    print(emit('double', 'kClngx', clngx, 10, 'dpsi, part proportional to t, on sines.'))
    print(emit('short', 'kLlngx', LLNGX, 15, 'Slots of kClngx.'))
    print()
    print(emit('double', 'kCobl', cobl, 10, 'deps, constant part, on cosines.'))
    print(emit('short', 'kLobl', LOBL, 15, 'Slots of kCobl.'))
    print()
    print(emit('double', 'kCoblx', coblx, 10, 'deps, part proportional to t, on cosines.'))
    print(emit('short', 'kLoblx', LOBLX, 15, 'Slots of kCoblx.'))
    print()
    print('} // namespace telva::nutation_tables')


if __name__ == '__main__':
    main()
