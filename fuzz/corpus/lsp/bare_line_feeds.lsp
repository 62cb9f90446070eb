Content-Length: 83

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}Content-Length: 2

{}Content-Length: 49

{"jsonrpc": "2.0", "id": 2, "method": "shutdown"}Content-Length: 25

{"content-length": 12}

Content-Length: 73

{"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover", "params": {}}Content-Length: 2

{}