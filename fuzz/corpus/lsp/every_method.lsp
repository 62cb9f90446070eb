Content-Length: 83

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}Content-Length: 57

{"jsonrpc": "2.0", "method": "initialized", "params": {}}Content-Length: 274

{"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "file:///f.hasm", "languageId": "hasm", "version": 1, "text": "; demo program\nstart:  set %r3, 42\nloop:   ADD %r5, %r7\n        add.kernel %r5 %r7\n        JMP @loop\n        NOP\n"}}}Content-Length: 155

{"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 2, "character": 9}}}Content-Length: 161

{"jsonrpc": "2.0", "id": 3, "method": "textDocument/definition", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 5, "character": 14}}}Content-Length: 202

{"jsonrpc": "2.0", "id": 4, "method": "textDocument/references", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 5, "character": 14}, "context": {"includeDeclaration": true}}}Content-Length: 167

{"jsonrpc": "2.0", "id": 5, "method": "textDocument/documentHighlight", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 2, "character": 1}}}Content-Length: 163

{"jsonrpc": "2.0", "id": 6, "method": "textDocument/prepareRename", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 2, "character": 1}}}Content-Length: 176

{"jsonrpc": "2.0", "id": 7, "method": "textDocument/rename", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 2, "character": 1}, "newName": "again"}}Content-Length: 123

{"jsonrpc": "2.0", "id": 8, "method": "textDocument/documentSymbol", "params": {"textDocument": {"uri": "file:///f.hasm"}}}Content-Length: 160

{"jsonrpc": "2.0", "id": 9, "method": "textDocument/completion", "params": {"textDocument": {"uri": "file:///f.hasm"}, "position": {"line": 3, "character": 9}}}Content-Length: 205

{"jsonrpc": "2.0", "id": 10, "method": "textDocument/inlayHint", "params": {"textDocument": {"uri": "file:///f.hasm"}, "range": {"start": {"line": 0, "character": 0}, "end": {"line": 99, "character": 0}}}}Content-Length: 238

{"jsonrpc": "2.0", "id": 11, "method": "textDocument/codeAction", "params": {"textDocument": {"uri": "file:///f.hasm"}, "range": {"start": {"line": 0, "character": 0}, "end": {"line": 99, "character": 0}}, "context": {"diagnostics": []}}}Content-Length: 129

{"jsonrpc": "2.0", "id": 12, "method": "textDocument/semanticTokens/full", "params": {"textDocument": {"uri": "file:///f.hasm"}}}Content-Length: 66

{"jsonrpc": "2.0", "id": 13, "method": "shutdown", "params": null}Content-Length: 50

{"jsonrpc": "2.0", "method": "exit", "params": {}}