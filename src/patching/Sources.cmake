plinkett_sources()
