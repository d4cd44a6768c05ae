// Bridge script of the service page. Written with the runtime; until then it does nothing.
