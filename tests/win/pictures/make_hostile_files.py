#!/usr/bin/env python3
"""Makes, for the Windows tests, the small files that once hung a decoder, took gigabytes or
claimed pictures beyond the limit: the same ones bench/hostile_inputs.py measures, with a
scan bomb of 200 repeats rather than 20,000 (the first repeat refuses it either way).
Usage: make_hostile_files.py DIR"""
import os
import shutil
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', '..', 'bench'))
import hostile_inputs  # noqa: E402

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out + '.new', ignore_errors=True)
os.makedirs(out + '.new')
os.chdir(out + '.new')
hostile_inputs.make_inputs(repeats=200)
for scratch in ['flat.pgm', 'flat.jpg', 'small.pgm', 'small.jpg'] + hostile_inputs.SMALL_NEW:
    os.remove(scratch)
os.chdir(here)
shutil.rmtree(out, ignore_errors=True)
os.rename(out + '.new', out)
