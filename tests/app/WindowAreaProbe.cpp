// Grabs an area of the virtual display for the real-window tests, in one short process instead of
// a screenshot and an image comparison each time.
//
//   tamzo_window_area grab FILE X Y W H      stores the area's pixels in FILE
//   tamzo_window_area differs FILE X Y W H   prints how many pixels of the area now differ from FILE
//                                            by more than 10 in any colour channel
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<unsigned char> grabArea (int x, int y, int w, int h)
{
    std::vector<unsigned char> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;

    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap))
    {
        pixels.reserve ((size_t) w * (size_t) h * 3);
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
            {
                const auto p = XGetPixel (image, column, row);
                pixels.push_back ((unsigned char) ((p >> 16) & 0xff));
                pixels.push_back ((unsigned char) ((p >> 8) & 0xff));
                pixels.push_back ((unsigned char) (p & 0xff));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf (stderr, "usage: %s grab|differs FILE X Y W H\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1], file = argv[2];
    const int x = std::atoi (argv[3]), y = std::atoi (argv[4]), w = std::atoi (argv[5]), h = std::atoi (argv[6]);
    if (w <= 0 || h <= 0)
        return 2;

    const auto now = grabArea (x, y, w, h);
    if (now.empty())
    {
        std::fprintf (stderr, "could not grab the area\n");
        return 1;
    }

    if (command == "grab")
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (now.data()), (std::streamsize) now.size());
        return out.good() ? 0 : 1;
    }

    if (command == "differs")
    {
        std::ifstream in (file, std::ios::binary);
        const std::vector<unsigned char> before ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (before.size() != now.size())
        {
            std::fprintf (stderr, "%s holds another area\n", file.c_str());
            return 1;
        }
        long differing = 0;
        for (size_t i = 0; i < now.size(); i += 3)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs ((int) now[i + c] - (int) before[i + c]) > 10)
                {
                    ++differing;
                    break;
                }
        std::printf ("%ld\n", differing);
        return 0;
    }

    return 2;
}
