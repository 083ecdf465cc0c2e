#!/usr/bin/env python3
"""python3 check_record.py ROOT [--print]

VRAMTAP_ADAPTER_INFO and the result codes are declared once, in
src/exports.h: the struct's fields, one declaration a line, in order, each
line's trailing comment saying what unknown is (-1, or "0 and 0" for a pair),
every amount in MiB as its name says, and VRAMTAP_ADAPTER_INFO_SIZE_V<n> for
each version's size. This reads that declaration, lays it out (32-bit fields
and char arrays, no padding), and holds every copy in another language to it:

  the runner (every file under tests/runner/)  its own pinned offsets and sizes
  bindings/node/lib/adapter-info.js            the field list, name and type
  bindings/node/index.d.ts                     a DescribedAdapter member per field
  bindings/go/vramtap/adapter.go               the adapterInfo struct; an Adapter field per field
  tools/vramtap-query/report.cpp               each field shown
  bench/vramtap-bench.cpp                      each field written by the direct walk
  docs/api.md                                  the Python sample, laid out by this Python's ctypes,
                                               and the C# sample's fields

and every constant in a copy whose comment names a VRAMTAP_ or MEMKIND_
macro of the header must have the header's value. --print prints the
declaration as a table. Exit code 1, with each difference, when any copy
differs.
"""
import ctypes
import glob
import os
import re
import sys

root = sys.argv[1]
failures = []


def read(path):
    with open(os.path.join(root, path), encoding='utf-8') as file:
        return file.read()


def fail(where, text):
    failures.append(f'{where}: {text}')


def lower_camel(name):
    return name[0].lower() + name[1:]


# The declaration.

header = read('src/exports.h')
body = re.search(r'typedef struct VRAMTAP_ADAPTER_INFO \{\n(.*?)\n\} VRAMTAP_ADAPTER_INFO;', header, re.S).group(1)
macros = {name: int(value, 0) for name, value in
          re.findall(r'^#define\s+((?:VRAMTAP|MEMKIND)_\w+)\s+(-?(?:0x[0-9a-fA-F]+|\d+))\b', header, re.M)}
fields = []  # (name, kind, size, offset, unknown): kind is int32, uint32 or char
offset = 0
for line in body.split('\n'):
    comment = re.search(r'/\*(.*?)\*/', line)
    code = re.sub(r'/\*.*?\*/', '', line).strip()
    if not code:
        continue
    declared = re.fullmatch(r'(unsigned int|int|char)\s+(.+);', code)
    if not declared:
        sys.exit(f'src/exports.h: cannot read the field declaration "{code}"')
    text = comment.group(1) if comment else ''
    unknown = '-1' if re.search(r'(^|\W)-1:', text) else '0 and 0' if '0 and 0: unknown' in text else ''
    for name in re.split(r'\s*,\s*', declared.group(2)):
        array = re.fullmatch(r'(\w+)\[(\d+)\]', name)
        kind = {'unsigned int': 'uint32', 'int': 'int32', 'char': 'char'}[declared.group(1)]
        size = int(array.group(2)) if array else 4
        if array:
            name = array.group(1)
        elif kind == 'char':
            sys.exit(f'src/exports.h: {name} is a single char')
        fields.append((name, kind, size, offset, unknown))
        offset += size
record_size = offset
offsets = {name: at for name, _, _, at, _ in fields}
sizes = sorted(value for name, value in macros.items() if re.fullmatch(r'VRAMTAP_ADAPTER_INFO_SIZE_V\d+', name))
if not sizes or sizes[-1] != record_size:
    fail('src/exports.h', f'the fields add up to {record_size} bytes, the last version to {sizes[-1:]}')
for size in sizes:
    if size not in offsets.values() and size != record_size:
        fail('src/exports.h', f'a version of {size} bytes ends inside a field')
first_size = sizes[0]
named = [name for name, *_ in fields]

if '--print' in sys.argv:
    print(f'{"field":26} {"offset":>6} {"type":8} {"unit":5} unknown')
    for name, kind, size, at, unknown in fields:
        shown = f'char[{size}]' if kind == 'char' else kind
        print(f'{name:26} {at:6} {shown:8} {"MiB" if name.endswith("MiB") else "":5} {unknown}')
    print(f'versions: {", ".join(map(str, sizes))} bytes')


def compare(where, found):
    """found: the copy's fields in order, as (name, kind, size); names compared without case."""
    want = [(name.lower(), kind, size) for name, kind, size, _, _ in fields]
    got = [(name.lower(), kind, size) for name, kind, size in found]
    for at, (w, g) in enumerate(zip(want, got)):
        if w != g:
            fail(where, f'field {at + 1} is {g}, the header has {w}')
            return
    if len(want) != len(got):
        fail(where, f'{len(got)} fields, the header has {len(want)}')


# The runner: its own offsets, pinned by hand, and the versions' sizes.
runner = ''.join(read(path) for path in sorted(glob.glob(os.path.join(root, 'tests/runner/**/*'), recursive=True))
                 if os.path.isfile(path))
pinned = dict((name, int(at)) for name, at in re.findall(r'\{"(\w+)",\s*(\d+)\}', runner) if name in offsets)
for name in named:
    if name == 'Description':
        continue
    if name not in pinned:
        fail('tests/runner/', f'pins no offset for {name}')
    elif pinned[name] != offsets[name]:
        fail('tests/runner/', f'pins {name} at {pinned[name]}, the header at {offsets[name]}')
constants = dict(re.findall(r'\b(infoSize|descriptionAt|secondSize)\s*=\s*(\d+)', runner))
for constant, want in [('infoSize', first_size), ('descriptionAt', offsets['Description']), ('secondSize', record_size)]:
    if int(constants.get(constant, -1)) != want:
        fail('tests/runner/', f'{constant} is {constants.get(constant)}, the header says {want}')

# Node: the field list, then the decoded adapter's members.
node = read('bindings/node/lib/adapter-info.js')
compare('bindings/node/lib/adapter-info.js',
        [(name, 'char' if kind == 'char' else kind, int(count) if count else 4)
         for name, kind, count in re.findall(r"^\s*\['(\w+)', '(\w+)'(?:, (\d+))?\],", node, re.M)])

# Fields that a binding shows merged, or not at all; every other field is a
# member of its own, named as the field is.
merged = {'cbSize': None, 'Index': 'index', 'LuidLowPart': 'luid', 'LuidHighPart': 'luid', 'Flags': 'software',
          'DriverVersionHigh': 'driverVersion', 'DriverVersionLow': 'driverVersion',
          'PciBus': 'pci', 'PciDevice': 'pci', 'PciFunction': 'pci'}
go_merged = {'cbSize': None, 'LuidLowPart': 'LUID', 'LuidHighPart': 'LUID', 'Flags': 'Software',
             'VendorId': 'VendorID', 'DeviceId': 'DeviceID', 'SubSysId': 'SubSysID',
             'DriverVersionHigh': 'DriverVersion', 'DriverVersionLow': 'DriverVersion',
             'PciBus': 'PCI', 'PciDevice': 'PCI', 'PciFunction': 'PCI'}
typescript = re.search(r'export interface DescribedAdapter \{(.*?)\n\}', read('bindings/node/index.d.ts'), re.S).group(1)
members = set(re.findall(r'^\s+(\w+): ', typescript, re.M))
undescribed = re.search(r'const undescribed = \{(.*?)\};', node, re.S).group(1)
for name in named:
    member = merged.get(name, lower_camel(name))
    if member is None:
        continue
    if member not in members:
        fail('bindings/node/index.d.ts', f'DescribedAdapter has no {member} for {name}')
    if not re.search(rf'^\s+{member}[:,]', node, re.M):
        fail('bindings/node/lib/adapter-info.js', f'decode() gives no {member} for {name}')
    if member != 'index' and f'{member}: null' not in undescribed:
        fail('bindings/node/lib/adapter-info.js', f'an undescribed adapter has no {member}: null')

# Go: the struct, then the Adapter's fields.
go = read('bindings/go/vramtap/adapter.go')
go_struct = re.search(r'type adapterInfo struct \{\n(.*?)\n\}', go, re.S).group(1)
found = []
for line in go_struct.split('\n'):
    line = re.sub(r'//.*', '', line).strip()
    if not line:
        continue
    names, kind = re.fullmatch(r'(.+?)\s+(\S+)', line).groups()
    array = re.fullmatch(r'\[(\d+)\]byte', kind)
    for name in re.split(r',\s*', names):
        found.append((name, 'char', int(array.group(1))) if array else (name, kind, 4))
compare('bindings/go/vramtap/adapter.go adapterInfo', found)
go_adapter = re.search(r'type Adapter struct \{\n(.*?)\n\}', go, re.S).group(1)
go_members = set(re.findall(r'\b([A-Z]\w*)\b', re.sub(r'//.*', '', go_adapter)))
for name in named:
    member = go_merged.get(name, name)
    if member is not None and member not in go_members:
        fail('bindings/go/vramtap/adapter.go', f'Adapter has no {member} for {name}')

# The tool shows each field; the benchmark's direct walk writes each one.
tool = read('tools/vramtap-query/report.cpp')
bench = read('bench/vramtap-bench.cpp')
for name in named:
    if name != 'cbSize' and not re.search(rf'(VRAMTAP_ADAPTER_INFO::|info\.){name}\b', tool):
        fail('tools/vramtap-query/report.cpp', f'shows no {name}')
    if not re.search(rf'info->{name}\b', bench):
        fail('bench/vramtap-bench.cpp', f'the direct walk writes no {name}')

# The samples of docs/api.md: Python's ctypes lays its class out here, as on
# Windows, since c_int, c_uint and c_char have one size everywhere.
api = read('docs/api.md')
python = re.search(r'```python\n(.*?)\n```', api, re.S).group(1)
definition = python[:python.index('\nvramtap = ')]
space = {}
exec(definition, space)
info = space['AdapterInfo']
ctypes_kinds = {ctypes.c_uint: 'uint32', ctypes.c_int: 'int32'}
compare('docs/api.md, the Python sample',
        [(name, 'char', ctypes.sizeof(kind)) if getattr(kind, '_type_', None) is ctypes.c_char
         else (name, ctypes_kinds.get(kind, repr(kind)), ctypes.sizeof(kind)) for name, kind in info._fields_])
for name, *_ in info._fields_:
    if name in offsets and getattr(info, name).offset != offsets[name]:
        fail('docs/api.md, the Python sample', f'ctypes puts {name} at {getattr(info, name).offset}, the header at {offsets[name]}')
if ctypes.sizeof(info) != record_size:
    fail('docs/api.md, the Python sample', f'ctypes makes it {ctypes.sizeof(info)} bytes, the header {record_size}')
csharp = re.search(r'```csharp\n.*?struct VramtapAdapterInfo \{\n(.*?)\n\}', api, re.S).group(1)
found = []
for kind, names in re.findall(r'public (?:fixed )?(uint|int|byte) ([^;]+);', csharp):
    for name in re.split(r',\s*', names):
        array = re.fullmatch(r'(\w+)\[(\d+)\]', name)
        found.append((array.group(1), 'char', int(array.group(2))) if array else
                     (name, 'uint32' if kind == 'uint' else 'int32', 4))
compare('docs/api.md, the C# sample', found)

# The named constants of every copy.
copies = ['bindings/node/index.js', 'bindings/node/lib/adapter-info.js', 'bindings/node/lib/queries.js',
          'bindings/go/vramtap/adapter.go', 'bindings/go/vramtap/results.go']
named_constants = 0
for copy in copies:
    for value, macro in re.findall(r'(-?(?:0x[0-9a-fA-F]+|\d+))\)?[,;]?\s*//\s*((?:VRAMTAP|MEMKIND)_[A-Z0-9_]+)', read(copy)):
        if macro not in macros:
            fail(copy, f'names {macro}, which the header does not define')
        elif int(value, 0) != macros[macro]:
            fail(copy, f'has {value} for {macro}, the header {macros[macro]}')
        named_constants += 1
if named_constants == 0:
    fail(', '.join(copies), 'no constant names a macro of the header')

if failures:
    print('The record and its copies differ from src/exports.h:\n  ' + '\n  '.join(failures))
    sys.exit(1)
print(f'src/exports.h: VRAMTAP_ADAPTER_INFO, {len(fields)} fields in {record_size} bytes (versions {sizes}), '
      f'and every copy agrees, with {named_constants} named constants')
