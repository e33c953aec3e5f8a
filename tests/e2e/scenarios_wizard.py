"""Wizard scenarios (filled in below)."""
SCENARIOS = []
