"""The parts of bench/run_all.py, one module each, and the report writer."""
