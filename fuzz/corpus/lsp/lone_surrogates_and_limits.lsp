Content-Length: 158

{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "capabilities": {}, "initializationOptions": {"diagnostics": {"limit": 2}}}}Content-Length: 57

{"jsonrpc": "2.0", "method": "initialized", "params": {}}Content-Length: 244

{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///\udc00.hasm","languageId":"hasm","version":1,"text":"x\ud800y: ADD %r1, 0x10\n FOO \ud83d\ude00 \\ud800 \ud800\u0041\n ADD %r2, 0x10\n JMP @x\ufffdy\n"}}}Content-Length: 146

{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///\udc00.hasm"},"position":{"line":0,"character":9}}}Content-Length: 119

{"jsonrpc":"2.0","id":3,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///\udfff.hasm"}}}Content-Length: 121

{"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"hoxen":{"diagnostics":{"limit":0}}}}}Content-Length: 194

{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///sub/.hoxen-check","languageId":"plaintext","version":1,"text":"severity=error\ndisable=not-a-numbr\n"}}}Content-Length: 144

{"jsonrpc":"2.0","id":4,"method":"textDocument/formatting","params":{"textDocument":{"uri":"file:///sub/.hoxen-check"},"options":{"tabSize":8}}}Content-Length: 141

{"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///\ud800"},"position":{"line":0,"character":0}}}