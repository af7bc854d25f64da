#!/usr/bin/python3
"""The desired-state JSON Schema and qvlctl agree: every document of the
table is accepted by both or refused by both (qvlctl: exit 2 before
anything is looked up). Editors check files against the schema as they are
written, so a file the schema takes must be one qvlctl takes.

Usage: schema_agrees.py QVLCTL SCHEMA
"""
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

qvlctl, schema_path = sys.argv[1], sys.argv[2]
with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

ONE = '{"serial": "*", "aliases": {"9600": %s}}'
CASES = [
    ("a rate", '{"converters": [%s]}' % (ONE % "31250")),
    ("the factory table", '{"converters": [{"serial": "FT5X2KQ9", "factory": true}]}'),
    ("a channel", '{"converters": [{"serial": "FT5X2KQ9:A", "factory": true}]}'),
    ("$schema", '{"$schema": "https://example.org/qvl.schema.json", "converters": []}'),
    ("overwrite_unreadable", '{"converters": [{"serial": "*", "factory": true, '
                             '"overwrite_unreadable": true}]}'),
    ("the lowest rate", '{"converters": [%s]}' % (ONE % "300")),
    ("a rate written with an exponent", '{"converters": [%s]}' % (ONE % "3.125e4")),
    ("below 300", '{"converters": [%s]}' % (ONE % "299")),
    ("above 12 Mbaud", '{"converters": [%s]}' % (ONE % "12000001")),
    ("a fraction", '{"converters": [%s]}' % (ONE % "31250.5")),
    ("a rate too large for any number", '{"converters": [%s]}' % (ONE % "1e400")),
    ("a rate as text", '{"converters": [%s]}' % (ONE % '"31250"')),
    ("no standard rate", '{"converters": [{"serial": "*", "aliases": {"9601": 31250}}]}'),
    ("a NUL in a serial", '{"converters": [{"serial": "A\\u0000B", "factory": true}]}'),
    ("a backslash in a serial", '{"converters": [{"serial": "A\\\\B", "factory": true}]}'),
    ("an empty serial", '{"converters": [{"serial": "", "factory": true}]}'),
    ("no serial", '{"converters": [{"factory": true}]}'),
    ("factory false", '{"converters": [{"serial": "*", "factory": false}]}'),
    ("factory and aliases", '{"converters": [{"serial": "*", "factory": true, "aliases": {}}]}'),
    ("neither", '{"converters": [{"serial": "*"}]}'),
    ("an unknown key", '{"converters": [], "comment": "x"}'),
    ("$schema not a text", '{"$schema": 1, "converters": []}'),
    ("no converters", '{}'),
]

failures = 0
with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "xdg"))
    for what, text in CASES:
        path = os.path.join(work, "desired.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        try:
            schema_takes = validator.is_valid(json.loads(text))
        except ValueError:
            schema_takes = False
        run = subprocess.run([qvlctl, "apply", "--check", path], env=env, capture_output=True,
                             text=True)
        qvlctl_takes = run.returncode != 2
        if schema_takes != qvlctl_takes:
            failures += 1
            print(f"FAIL: {what}: the schema {'takes' if schema_takes else 'refuses'} it, qvlctl "
                  f"{'takes' if qvlctl_takes else 'refuses'} it ({run.stderr.strip()})")
        else:
            print(f"    {what}: both {'take' if schema_takes else 'refuse'} it")
print(f"schema and qvlctl: {len(CASES) - failures} of {len(CASES)} documents agree")
sys.exit(1 if failures else 0)
