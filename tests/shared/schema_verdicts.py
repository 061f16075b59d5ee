#!/usr/bin/python3
"""Prints, for each JSON document file, one line: "valid", or "invalid: <why>".

usage: schema_verdicts.py SCHEMA FILE...

A document is valid when its text follows the JSON text rules the widget's reader applies
(docs/shared-json.md: strict UTF-8 without a byte-order mark, no key twice in an object, no lone
surrogate, no NaN or Infinity, at most 256 levels of nesting) and the schema accepts its value.
"""
import json
import math
import sys

import jsonschema


class Refused(ValueError):
    pass


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(set(keys)) != len(keys):
        raise Refused("a key twice in one object")
    return dict(pairs)


def refuse_constant(name):
    raise Refused(name + " is no JSON number")


def check_values(value, depth=1):
    if depth > 256:
        raise Refused("nested deeper than 256")
    if isinstance(value, dict):
        for key, item in value.items():
            check_text(key)
            check_values(item, depth + 1)
    elif isinstance(value, list):
        for item in value:
            check_values(item, depth + 1)
    elif isinstance(value, str):
        check_text(value)
    elif isinstance(value, float) and not math.isfinite(value):
        raise Refused("a number beyond the range of a double")


def check_text(text):
    if any(0xD800 <= ord(character) <= 0xDFFF for character in text):
        raise Refused("a lone surrogate")


def verdict(validator, path):
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        if data.startswith(b"\xef\xbb\xbf"):
            raise Refused("a byte-order mark")
        text = data.decode("utf-8", errors="strict")
        value = json.loads(text, object_pairs_hook=unique_keys, parse_constant=refuse_constant)
        check_values(value)
    except (ValueError, RecursionError) as error:
        return "invalid: " + str(error).splitlines()[0]
    error = jsonschema.exceptions.best_match(validator.iter_errors(value))
    return "valid" if error is None else "invalid: " + error.message[:200].replace("\n", " ")


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as stream:
        schema = json.load(stream)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    for path in sys.argv[2:]:
        print(verdict(validator, path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
