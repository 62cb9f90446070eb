Content-Length: 5

{"a":Content-Type: x

garbageContent-Length: 83

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}Content-Length: 57

{"jsonrpc": "2.0", "method": "initialized", "params": {}}Content-Length: 2

[]Content-Length: 99999999999999999999

Content-Length: 88

{"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {"position": "x"}}Content-Length: 156

{"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": -1, "character": 0}}}Content-Length: 40

{"jsonrpc":