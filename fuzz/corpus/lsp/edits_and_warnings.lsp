Content-Length: 83

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}Content-Length: 57

{"jsonrpc": "2.0", "method": "initialized", "params": {}}Content-Length: 215

{"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "file:///f.hasm", "languageId": "hasm", "version": 1, "text": "\ufeffloop : ADD %r1, 0x10\r\nloop: NOP\r        JMP @Loop\n"}}}Content-Length: 270

{"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {"textDocument": {"uri": "file:///f.hasm", "version": 2}, "contentChanges": [{"range": {"start": {"line": 0, "character": 2}, "end": {"line": 2, "character": 3}}, "text": "\u00e9t\u00e9\ud83d\ude00: x"}]}}Content-Length: 237

{"jsonrpc": "2.0", "id": 2, "method": "textDocument/codeAction", "params": {"textDocument": {"uri": "file:///f.hasm"}, "range": {"start": {"line": 0, "character": 0}, "end": {"line": 99, "character": 0}}, "context": {"diagnostics": []}}}Content-Length: 160

{"jsonrpc": "2.0", "id": 3, "method": "textDocument/completion", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 0, "character": 9}}}Content-Length: 155

{"jsonrpc": "2.0", "id": 4, "method": "textDocument/hover", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 0, "character": 3}}}Content-Length: 68

{"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 4}}Content-Length: 108

{"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": "file:///f.hasm"}}}