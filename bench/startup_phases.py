# Where a headless start spends its CPU time, phase by phase: a gdb script that stops at the
# entry of each step of the start (the runner's own and the libraries' calls that do the work)
# and prints the process's CPU time so far (every thread), and what the step before cost.
#
#     gdb -q -batch -x bench/startup_phases.py -ex run \
#         --args build-rel/tamberlo --headless --steps 1 GAME | grep " ms "
#
# Stops add a little to each figure; read them side by side with bench/startup.py.
import glob

import gdb

POINTS = [
    "main",  # before it: loading and linking the libraries
    "tb::Runner::LoadGame",
    "tb::Runner::PrepareGame",
    "tb::PrepareSounds",
    "alcLoopbackOpenDeviceSOFT",
    "alcCreateContext",
    "tb::PrepareGraphics",
    "SDL_GL_LoadLibrary",
    "SDL_CreateWindow",  # from here: the GL driver loaded and started
    "SDL_GL_CreateContext",
    "SDL_GL_MakeCurrent",
    "tb::GraphicsDevice::Impl::MakePipeline",
    "tb::GraphicsDevice::Impl::MakeBackBuffer",
    "tb::CreateResourceTextures",
    "tb::RunGame",
    "tb::DrawRoomRect",
    "tb::GameWindow::Present",
    "tb::RasterizeFont",  # the default font, on first use
    "FcInit",
    "FT_New_Face",
    "tb::CreateFontTexture",
    "tb::GraphicsDevice::Impl::Prepare",  # a batch's program: compiled on its first use
    "glDrawArrays",
    "tb::Runner::Shutdown",
]

gdb.execute("set pagination off")
gdb.execute("set breakpoint pending on")
gdb.execute("set print thread-events off")
last = [0]


def cpu_ns(pid):
    return sum(int(open(f).read().split()[0]) for f in glob.glob(f"/proc/{pid}/task/*/schedstat"))


class Point(gdb.Breakpoint):
    def stop(self):
        now = cpu_ns(gdb.selected_inferior().pid)
        print(f"{now / 1e6:8.1f} ms  +{(now - last[0]) / 1e6:6.1f}  {self.location}")
        last[0] = now
        return False


for p in POINTS:
    Point(p)
