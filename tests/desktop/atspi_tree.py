"""The accessibility tree as a screen reader sees it, printed as JSON: every application on the
desktop's accessibility bus, each with its objects (role, name, description, states, text).
Run with the system's Python (pyatspi); `--listen EVENT...` instead prints each event as it
comes, one JSON object a line, after a line "ready"."""
import json
import sys

import pyatspi


def describe(node, depth=0):
    states = node.getState()
    item = {"role": node.getRoleName(), "name": node.name or "",
            "description": node.description or "",
            "showing": states.contains(pyatspi.STATE_SHOWING),
            "focused": states.contains(pyatspi.STATE_FOCUSED), "children": []}
    try:
        text = node.queryText()
        item["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    if depth < 12:
        item["children"] = [describe(child, depth + 1) for child in node if child is not None]
    return item


def listen(events):
    def on_event(event):
        source = event.source
        print(json.dumps({"type": event.type, "source_role": source.getRoleName() if source else "",
                          "source_name": (source.name if source else "") or "",
                          "application": (source.getApplication().name
                                          if source and source.getApplication() else ""),
                          "detail": event.detail1, "any_data": str(event.any_data)}),
              flush=True)
    for kind in events:
        pyatspi.Registry.registerEventListener(on_event, kind)
    print("ready", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--listen"]:
        listen(sys.argv[2:])
    else:
        desktop = pyatspi.Registry.getDesktop(0)
        print(json.dumps([describe(app) for app in desktop if app is not None]))
