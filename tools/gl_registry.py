"""Reads the Khronos OpenGL registry (gl.xml) into plain Python data.

The parsing API, shared by the generators under tools/:
  Registry(path)       the registry's types, enumerants, prototypes, features and extensions
  element_text(elem)   an element's text with its children's, <apientry/> spelled APIENTRY
  commands_of(elem, apis)  the command names a feature or extension requires for those APIs
  c_string_sort_key    sort key of ascending byte order, as strcmp orders names
  version_numbers(feature)  (major, minor) of a feature name such as GL_ES_VERSION_3_2
  GeneratorError, fail(message)  what a generator stops on, and how it stops
"""

import hashlib
import xml.etree.ElementTree as ET

APIS = ("gl", "gles1", "gles2")


class GeneratorError(Exception):
    """What a generator stops on: a registry that differs from what it expects, or a file it
    cannot read."""


def fail(message):
    raise GeneratorError(message)


def element_text(elem, skip_tags=()):
    """Concatenated text of an element, with <apientry/> spelled APIENTRY."""
    parts = [elem.text or ""]
    for child in elem:
        if child.tag == "apientry":
            parts.append("APIENTRY")
        elif child.tag not in skip_tags:
            parts.append(element_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def require_applies(req, apis):
    api = req.get("api")
    return api is None or api in apis


def commands_of(elem, apis):
    """Command names in the <require> blocks of a feature or extension, in registry order."""
    names = []
    for req in elem.findall("require"):
        if not require_applies(req, apis):
            continue
        names.extend(cmd.get("name") for cmd in req.findall("command"))
    return names


def c_string_sort_key(name):
    return name.encode("ascii")


def version_numbers(feature):
    digits = feature.rsplit("_", 2)
    return int(digits[-2]), int(digits[-1])


class Registry:
    """What the generators take from gl.xml:
    digest       the first 16 hex digits of the file's SHA-256
    types        the C text of each desktop type definition, in registry order
    type_names   the names those definitions declare
    enums        enumerant name -> C value text (u / ull suffixed); enum_order their order
    prototypes   command name -> (return type text, [parameter texts])
    signatures   command name -> (return type text, [parameter texts without their names])
    features     feature name -> (api, [command names it requires, registry order])
    extensions   [(name, set of supported APIs, [command names for every API])]
    """

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.digest = hashlib.sha256(data).hexdigest()[:16]
        root = ET.fromstring(data)

        self.types = []
        self.type_names = set()
        for t in root.find("types").findall("type"):
            if t.get("name") == "khrplatform":
                continue
            if t.get("api") not in (None, "gl"):
                continue
            self.types.append(element_text(t).strip())
            if t.find("name") is not None:
                self.type_names.add(t.find("name").text)

        self.enums = {}
        order = []
        for group in root.findall("enums"):
            for e in group.findall("enum"):
                name, api = e.get("name"), e.get("api")
                if api not in (None, "gl") and name in self.enums:
                    continue
                if name in self.enums and api != "gl":
                    continue
                value = e.get("value") + {"u": "u", "ull": "ull"}.get(e.get("type"), "")
                if name not in self.enums:
                    order.append(name)
                self.enums[name] = value
        self.enum_order = order

        self.prototypes = {}
        self.signatures = {}
        for c in root.find("commands").findall("command"):
            proto = c.find("proto")
            name = proto.find("name").text
            ret = element_text(proto, skip_tags=("name",)).strip()
            params = [" ".join(element_text(p).split()) for p in c.findall("param")]
            self.prototypes[name] = (ret, params)
            self.signatures[name] = (ret, [" ".join(element_text(p, skip_tags=("name",)).split())
                                           for p in c.findall("param")])

        self.features = {}
        for f in root.findall("feature"):
            api = f.get("api")
            self.features[f.get("name")] = (api, commands_of(f, (api,)))

        self.extensions = []
        for x in root.find("extensions").findall("extension"):
            supported = set(x.get("supported", "").split("|"))
            self.extensions.append((x.get("name"), supported, commands_of(x, APIS + ("glcore",))))
