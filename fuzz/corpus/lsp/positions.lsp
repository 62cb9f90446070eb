Content-Length: 83

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}Content-Length: 57

{"jsonrpc": "2.0", "method": "initialized", "params": {}}Content-Length: 213

{"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "file:///p.hasm", "languageId": "hasm", "version": 1, "text": "\u00e9t\u00e9: ADD %r1, 0x10\n        JMP @\u00e9t\u00e9\n"}}}Content-Length: 144

{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.hasm"},"position":{"line":0,"character":1e20}}}Content-Length: 145

{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.hasm"},"position":{"line":0,"character":-1e20}}}Content-Length: 150

{"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.hasm"},"position":{"line":1,"character":4294967296}}}Content-Length: 160

{"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.hasm"},"position":{"line":1,"character":18446744073709551616}}}Content-Length: 143

{"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.hasm"},"position":{"line":0,"character":1.5}}}Content-Length: 142

{"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.hasm"},"position":{"line":0,"character":-1}}}Content-Length: 145

{"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.hasm"},"position":{"line":1e300,"character":0}}}Content-Length: 229

{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///p.hasm","version":2},"contentChanges":[{"range":{"start":{"line":0,"character":1e20},"end":{"line":1e20,"character":1e20}},"text":"x"}]}}Content-Length: 190

{"jsonrpc":"2.0","id":9,"method":"textDocument/inlayHint","params":{"textDocument":{"uri":"file:///p.hasm"},"range":{"start":{"line":0,"character":0},"end":{"line":1e20,"character":-1e20}}}}