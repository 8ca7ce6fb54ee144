"""Pillow peer timings for bench_imaging: one line per kernel, "name median_ms"."""
import statistics
import sys
import time

import numpy as np
from PIL import Image

Image.core.set_blocks_max(0) if hasattr(Image.core, "set_blocks_max") else None


def median_ms(fn, runs):
    fn()
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


rng = np.random.default_rng(1)
big = Image.frombuffer("RGBX", (3840, 2160), rng.integers(0, 256, (2160, 3840, 4), np.uint8).tobytes(), "raw", "RGBX", 0, 1)
small = Image.frombuffer("RGBX", (640, 480), rng.integers(0, 256, (480, 640, 4), np.uint8).tobytes(), "raw", "RGBX", 0, 1)
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
rows = {
    "scale_3840x2160_to_1920x1080": lambda: big.resize((1920, 1080), Image.LANCZOS),
    "scale_3840x2160_to_1280x720": lambda: big.resize((1280, 720), Image.LANCZOS),
    "scale_640x480_to_1920x1440": lambda: small.resize((1920, 1440), Image.LANCZOS),
    "rotate_3840x2160_turns_1": lambda: big.transpose(Image.ROTATE_90),
    "rotate_3840x2160_turns_2": lambda: big.transpose(Image.ROTATE_180),
    "rotate_3840x2160_turns_3": lambda: big.transpose(Image.ROTATE_270),
}
for name, fn in rows.items():
    print(name, f"{median_ms(fn, runs):.3f}", flush=True)
