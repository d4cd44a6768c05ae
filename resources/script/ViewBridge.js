// Bridge script of every view page. Written with the runtime; until then it does nothing.
