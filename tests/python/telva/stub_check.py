"""The telva package's public face: every public name is in __all__ and in the type stub
__init__.pyi with the same signature, nothing else public is left in the namespace, and the
package has a version.  __init__.py is the façade (imports and __all__, no code of its own),
and the package's modules import each other without a circle.

Run with PYTHONPATH naming the build tree's python3 folder.
"""
import ast
import inspect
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
    for name in sorted(public):
        if not hasattr(telva, name):
            problems.append(f"{name} is in __all__ but not in the package")
            continue
        if name not in stub:
            problems.append(f"{name} is public but not in __init__.pyi")
            continue
        obj, node = getattr(telva, name), stub[name]
        if isinstance(node, ast.FunctionDef) and callable(obj):
            if stub_parameters(node) != runtime_parameters(obj):
                problems.append(f"{name}: stub {stub_parameters(node)} != package {runtime_parameters(obj)}")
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
    # Functions and classes of the stub are the package's public ones (its plain assignments
    # are type aliases of the stub itself).
    for name, node in sorted(stub.items()):
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and not name.startswith("_") and name not in public:
            problems.append(f"{name} is in the stub but not public in the package")
    for name in sorted(dir(telva)):
        if name.startswith("_") or name in public:
            continue
        obj = getattr(telva, name)
        if isinstance(obj, types.ModuleType) and name in PUBLIC_MODULES:
            continue
        problems.append(f"{name} is visible in dir(telva) but not public (__all__)")
    for p in problems:
        print(p)
    print(f"{len(public)} public names checked; {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
