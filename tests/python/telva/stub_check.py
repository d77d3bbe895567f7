"""The telva package's public face: every public name is in __all__ and in the type stub
__init__.pyi with the same signature (the public methods of its classes too, and every
parameter of the stub with a type), nothing else public is left in the namespace, and the
package has a version.  The docstring of every public function, class and method (and of
telva.dask's functions) lists each of its parameters in a numpydoc Parameters section, and
no parameter it does not have.  __init__.py is the façade (imports and __all__, no code of its own),
and the package's modules import each other without a circle.

Run with PYTHONPATH naming the build tree's python3 folder.
"""
import ast
import inspect
import re
import os
import sys
import types

import telva

# Submodules that are part of the public interface (each documented in its own docstring).
PUBLIC_MODULES = {"civil", "dask", "catalog", "minor", "satellite", "almanac", "field"}


def stub_definitions(path):
    """name -> ast node of the stub's top-level definitions (functions, classes, names)."""
    tree = ast.parse(open(path, encoding="utf-8").read(), path)
    out = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            out[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            out[node.target.id] = node
        elif isinstance(node, ast.Assign):
            for target in node.targets:
                if isinstance(target, ast.Name):
                    out[target.id] = node
    return out


def module_stub_definitions(path, package_stub):
    """stub_definitions of a module's stub, with the names it re-exports from the package's
    stub ("from . import Name as Name") as the package stub has them."""
    out = stub_definitions(path)
    for node in ast.parse(open(path, encoding="utf-8").read(), path).body:
        if isinstance(node, ast.ImportFrom) and (node.level == 1 and not node.module or node.module == "telva"):
            for a in node.names:
                if a.asname == a.name and a.name in package_stub:
                    out[a.name] = package_stub[a.name]
    return out


def stub_parameters(fn):
    """(name, kind, has default) of a stub function's parameters."""
    a = fn.args
    out = []
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    for p, d in zip(positional, defaults):
        kind = "POSITIONAL_ONLY" if p in a.posonlyargs else "POSITIONAL_OR_KEYWORD"
        out.append((p.arg, kind, d is not None))
    if a.vararg:
        out.append((a.vararg.arg, "VAR_POSITIONAL", False))
    for p, d in zip(a.kwonlyargs, a.kw_defaults):
        out.append((p.arg, "KEYWORD_ONLY", d is not None))
    if a.kwarg:
        out.append((a.kwarg.arg, "VAR_KEYWORD", False))
    return out


def untyped_parameters(fn):
    """The parameters of a stub function that have no annotation (self and cls aside), and
    "return" when the function has no return annotation."""
    a = fn.args
    every = a.posonlyargs + a.args + a.kwonlyargs + [p for p in (a.vararg, a.kwarg) if p]
    out = [p.arg for i, p in enumerate(every) if p.annotation is None and not (i == 0 and p.arg in ("self", "cls"))]
    return out + ([] if fn.returns is not None else ["return"])


def _section_header(lines, i):
    return i + 1 < len(lines) and lines[i].strip() and re.fullmatch(r"-{3,}", lines[i + 1].strip() or "x") is not None


def doc_parameters(doc):
    """The names a numpydoc docstring lists under Parameters (and Other Parameters), or None
    when it has no such section.  "a, b : float" lists a and b; a leading * is dropped."""
    lines = inspect.cleandoc(doc or "").splitlines()
    names, found = [], False
    i = 0
    while i < len(lines):
        if _section_header(lines, i) and lines[i].strip() in ("Parameters", "Other Parameters"):
            found = True
            i += 2
            while i < len(lines) and not _section_header(lines, i):
                line = lines[i]
                if line.strip() and not line[0].isspace():
                    names += [n.strip().lstrip("*") for n in line.split(" : ")[0].split(",")]
                i += 1
            continue
        i += 1
    return names if found else None


def documented_problems(label, obj, doc):
    """What the docstring doc of obj (a function, method or class) leaves out of its
    signature's parameters, or lists beside them."""
    try:
        sig = inspect.signature(obj)
    except (TypeError, ValueError):
        return []
    params = [p.name for i, p in enumerate(sig.parameters.values())
              if p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD) and not (i == 0 and p.name in ("self", "cls"))]
    listed = doc_parameters(doc)
    if listed is None:
        return [f"{label}: the docstring has no Parameters section ({', '.join(params)})"] if params else []
    out = [f"{label}: parameter {n} is not in the docstring" for n in params if n not in listed]
    out += [f"{label}: the docstring lists {n}, which is not a parameter" for n in listed if n not in params]
    return out


def public_callables(cls):
    """(name, the member as got from the class) of a class's public callable members, its
    properties aside, in the order of the class and its bases of the package."""
    out = {}
    for klass in reversed([k for k in cls.__mro__ if k.__module__.startswith("telva")]):
        for name, member in vars(klass).items():
            if name.startswith("_") or isinstance(member, property):
                continue
            if callable(getattr(cls, name, None)):
                out[name] = getattr(cls, name)
    return out


def runtime_parameters(obj):
    sig = inspect.signature(obj)
    return [(p.name, p.kind.name, p.default is not inspect.Parameter.empty) for p in sig.parameters.values()]


def package_imports(folder):
    """module -> the package's modules it imports (at its top or inside a function), read from
    the sources in folder: "telva" is the package itself, "telva.x" its module x."""
    names = {f[:-3] for f in os.listdir(folder) if f.endswith(".py")} | {"_telva"}
    graph = {}
    for name in sorted(names - {"_telva"}):
        me = "telva" if name == "__init__" else f"telva.{name}"
        edges = graph.setdefault(me, set())
        path = os.path.join(folder, name + ".py")
        for node in ast.walk(ast.parse(open(path, encoding="utf-8").read(), path)):
            if isinstance(node, ast.Import):
                edges.update(a.name for a in node.names if a.name.split(".")[0] == "telva")
            elif isinstance(node, ast.ImportFrom):
                base = "telva" if node.level == 1 else node.module if node.module and node.module.startswith("telva") else None
                if base is None:
                    continue
                if node.level == 1 and node.module:
                    base = f"telva.{node.module}"
                if base == "telva":
                    # "from . import x": the module x when there is one, else a name of the package.
                    edges.update(f"telva.{a.name}" if a.name in names else "telva" for a in node.names)
                else:
                    edges.add(base)
        edges.discard(me)
    return graph


def import_circle(graph):
    """One circle of imports as a list of modules (first == last), or None."""
    state = {}

    def visit(m, path):
        state[m] = "open"
        for n in sorted(graph.get(m, ())):
            if state.get(n) == "open":
                return path[path.index(n):] + [n]
            if n not in state:
                found = visit(n, path + [n])
                if found:
                    return found
        state[m] = "done"
        return None

    for m in sorted(graph):
        if m not in state:
            found = visit(m, [m])
            if found:
                return found
    return None


def facade_problems(path):
    """What in __init__.py is more than the façade: imports, __all__, the module docstring,
    the list of public submodules and __dir__."""
    out = []
    for node in ast.parse(open(path, encoding="utf-8").read(), path).body:
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            continue
        if isinstance(node, ast.Expr) and isinstance(node.value, ast.Constant):
            continue
        targets = [node.target] if isinstance(node, (ast.AugAssign, ast.AnnAssign)) else getattr(node, "targets", [])
        if targets and all(isinstance(t, ast.Name) and t.id in ("__all__", "_PUBLIC_MODULES") for t in targets):
            continue
        if isinstance(node, ast.FunctionDef) and node.name == "__dir__":
            continue
        out.append(f"__init__.py line {node.lineno}: {type(node).__name__} is not an import or __all__")
    return out


def stub_problems(module, public, stub, label, stub_name):
    """What the stub (stub_definitions) of module leaves out of, or adds to, its public
    names: each public name in the stub, a function with the same signature and every
    parameter typed, a class with its public methods; the docstrings list each parameter.
    label names the module's names in the messages ("" for the package, "dask." ...)."""
    problems = []
    top = set(telva.__all__) if module is not telva else set()
    for name in sorted(public):
        if not hasattr(module, name):
            problems.append(f"{label}{name} is in __all__ but not in the module")
            continue
        if name not in stub:
            problems.append(f"{label}{name} is public but not in {stub_name}")
            continue
        obj, node = getattr(module, name), stub[name]
        # A name the package has too (the same object) has its docstrings checked there.
        shared = module is not telva and name in top and getattr(telva, name) is obj
        name = f"{label}{name}"
        if callable(obj) and not shared:
            problems += documented_problems(name, obj, getattr(obj, "__doc__", None))
        if inspect.isclass(obj) and not shared:
            for mname, member in public_callables(obj).items():
                problems += documented_problems(f"{name}.{mname}", member, member.__doc__)
        if isinstance(node, ast.FunctionDef) and callable(obj):
            if stub_parameters(node) != runtime_parameters(obj):
                problems.append(f"{name}: stub {stub_parameters(node)} != package {runtime_parameters(obj)}")
            if untyped_parameters(node):
                problems.append(f"{name}: no type in the stub for {', '.join(untyped_parameters(node))}")
        elif isinstance(node, ast.ClassDef):
            if not inspect.isclass(obj):
                problems.append(f"{name} is a class in the stub but not in the package")
                continue
            # A member that is callable on the class (a constructor such as Time.utc) has a
            # signature in the stub, not Any.
            for member in node.body:
                if (isinstance(member, ast.AnnAssign) and isinstance(member.target, ast.Name)
                        and isinstance(member.annotation, ast.Name) and member.annotation.id == "Any"
                        and callable(getattr(obj, member.target.id, None))):
                    problems.append(f"{name}.{member.target.id} is callable but Any in the stub")
            methods = {n.name: n for n in node.body if isinstance(n, ast.FunctionDef)}
            for mname, mnode in methods.items():
                if mname.startswith("_") and mname != "__init__":
                    continue
                attr = inspect.getattr_static(obj, mname, None)
                if attr is None:
                    problems.append(f"{name}.{mname} is in the stub but not in the package")
                    continue
                if untyped_parameters(mnode):
                    problems.append(f"{name}.{mname}: no type in the stub for {', '.join(untyped_parameters(mnode))}")
                if isinstance(attr, property) or any(isinstance(d, ast.Name) and d.id == "property"
                                                     for d in mnode.decorator_list):
                    continue
                # The method as the package has it, against the stub's (self and cls aside).
                runtime = inspect.unwrap(obj.__init__) if mname == "__init__" else getattr(obj, mname)
                if mname == "__init__" and obj.__init__ is object.__init__:
                    continue
                want = [p for p in stub_parameters(mnode) if p[0] not in ("self", "cls")]
                have = [p for p in runtime_parameters(runtime) if p[0] not in ("self", "cls")]
                if want != have:
                    problems.append(f"{name}.{mname}: stub {want} != package {have}")
            annotated = {n.target.id for n in node.body if isinstance(n, ast.AnnAssign) and isinstance(n.target, ast.Name)}
            for mname in public_callables(obj):
                if mname not in methods and mname not in annotated:
                    problems.append(f"{name}.{mname} is public in the package but not in the stub")
    # Functions and classes of the stub are the package's public ones (its plain assignments
    # are type aliases of the stub itself).
    for name, node in sorted(stub.items()):
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and not name.startswith("_") and name not in public:
            problems.append(f"{label}{name} is in {stub_name} but not public in the module")
    return problems


def main():
    problems = []
    folder = os.path.dirname(telva.__file__)
    circle = import_circle(package_imports(folder))
    if circle:
        problems.append("import circle: " + " -> ".join(circle))
    problems += facade_problems(os.path.join(folder, "__init__.py"))
    stub = stub_definitions(os.path.join(os.path.dirname(telva.__file__), "__init__.pyi"))
    if not isinstance(getattr(telva, "__version__", None), str):
        problems.append("telva.__version__ is missing")
    public = set(telva.__all__)
    problems += stub_problems(telva, set(telva.__all__), stub, "", "__init__.pyi")
    for name in sorted(dir(telva)):
        if name.startswith("_") or name in public:
            continue
        obj = getattr(telva, name)
        if isinstance(obj, types.ModuleType) and name in PUBLIC_MODULES:
            continue
        problems.append(f"{name} is visible in dir(telva) but not public (__all__)")
    # Each public module has its stub beside it (NAME.pyi), checked the same way: its __all__
    # (or, without one, the functions and classes it defines under public names).
    import importlib

    for mname in sorted(PUBLIC_MODULES):
        try:
            module = importlib.import_module(f"telva.{mname}")
        except ImportError:  # telva.dask without python3-dask: the layer is not there to read
            print(f"telva.{mname} cannot be imported here: its stub is not checked")
            continue
        path = os.path.join(folder, f"{mname}.pyi")
        if not os.path.exists(path):
            problems.append(f"telva.{mname} has no stub {mname}.pyi")
            continue
        names = getattr(module, "__all__", None)
        if names is None:
            names = [n for n, obj in vars(module).items() if not n.startswith("_")
                     and (inspect.isfunction(obj) or inspect.isclass(obj)) and obj.__module__ == module.__name__]
        problems += stub_problems(module, set(names), module_stub_definitions(path, stub), f"{mname}.",
                                  f"{mname}.pyi")
        public |= {f"{mname}.{n}" for n in names}
    for p in problems:
        print(p)
    print(f"{len(public)} public names of the package and its modules checked; {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
