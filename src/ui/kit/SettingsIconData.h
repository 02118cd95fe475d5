/*
 * Carries the settings icon inside the program as base64 text, which loadUiImage turns back into
 * an image when settings.png is asked for and no file of that name lies in a design/UI folder on
 * disk.
 */
#pragma once

// Written by scripts/art/make_ui_art.py: a 26 x 26 grey cog as base64 PNG.
namespace tamzo::ui
{
// The compiler joins the adjacent literals into one null-terminated string, so a comma between
// them would break it, and a line lost or moved would change the bytes of the image. The text must
// hold nothing but base64 characters: when convertFromBase64 refuses it, loadUiImage goes on to
// the bundled resources instead. Being inline, the constant may be included from several source
// files and still has a single definition.
inline constexpr const char* settingsIconBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAABoAAAAaCAYAAACpSkzOAAAFaElEQVR42sVWTWwcRRb+XlX19HSPHRyQEym5Qi6OtBwikFAA"
    "GwmkABHkMge07B42kdnYZhBwAO0m5QakcAE0jB3HUqIIEYRkAavFoN0ou3IiNidyIcLiZiEQDvFYQXZ6pn+rHge6o5FtBFyW"
    "d+uuqu+9qu+rrx7wewYzEwAqv7XWAgBardbw2TNnjp09c+ZYq9Ua7h0rgoq1m4K2SkJE3PtvdnbWWV5eNjsHB18bHBx8GQDa"
    "7faJ6+323w8ePCj37duX/RJGbzXQWgsiYq11X1np3NycBIAgCKy19o61tbV8bW0tt9beEQSBnZ+fZ621KtdrrfsKDLHljsoq"
    "ms3mtorj/I+N+eLoxMTT5fjMzMxuGPNvIeVeAGyNWVSuWz9y5MhX5ZyTrda7JOUf0izb32g01nt3Rj2c4PTp09vzJLnkVqt7"
    "mRlRHP9LMJ8A0XMkxMMA+o0xAAApJZjZMPA5A2+B+U9etfoYESGJ4y+V6z54+PDhHwCAiG4RR1pr6uvr82qed6parf6x2+3m"
    "rusqYwwcx0GapjDGMBGVxTERkeu6ICIwM+I4zn3fV3Ecn+tE0TNhGEZBEDAApq0IPNlqXVKOc3+apgaABGCJSABgAJaZUSQU"
    "zGwLCFupVJw8yxaOTkw8tBHzFmFExCXxkPJ5IjJCCEFEICLJzKyUEr7vq76+PuVWKrLYlSQiCUA4jgMA7wDAwsKC6lUelWoZ"
    "Hh4WV69elTdu3MgGb7/9A79WO9Ttdk2RxPqeJ5IkWbLM/wSwzsABv1q9J4pjLnCsUkpkWfad47pDALoAsLy8bIIgsJvuUbPZ"
    "3FZRahmAXxDPnueJPM/PQYjx0dHRtXLuqenp56VSb6RpaotjNL7vyySKHvnrxMSFTfKebjYf7L/ttofW19dzIrpLKfV0lmVM"
    "RKyUImvt19+vrOwNgqA7OzvrAMD27dttvV43U2+//ZHv+4e63a4BQJVKhbI0vWyZL/T396vOzZv/HWs0LikAYKKHq9Xq3+I4"
    "BhEhSRIQETGzcV1XhWH4YZlkdHQ0KznQWgsIcZqZDxU8izRN4TjOfiLa7/s+wjAUAC6JX2l/ITPTnj17bpHbbre5AO/0qPBn"
    "QxROeCGO41eSJNFZlp1zHAfMzABEnucg4AARcbvdZq21mpubk9euXVNBEFhY+0RxeS0zW9d1keX55SRJdLfbfZWYL2xpqjMz"
    "M7sFsGSMcZiZmNl6nieyNH3hmbGxN3vnnpqaeoCkPG+McZkZzGxrtZrsRNFT4+Pj728SQynvixcvil27dnEax595nndvHMem"
    "uCfWcRxhjPnA5Pl7LMRNAh4XRGMAHGMMF7ZEzBwZ5jtXV1dXhoaGxOLiYr5J3gsLC2pkZCSfnp5+0nPdf5T3qLQcz/NK+4GU"
    "ElEUwVrLhXDyWq2mOp3O5PizzwYlVomtNlhQXnDWyPO8xDf0U4goikwhAAJgAchCAzkAzvMcQsr7AWBkZCTf5N4/Z6pV11VC"
    "SmRZhizLDADRa6oArJRSVl0XxlrEcZzXfF9FW5iqKI9icnKSBwYGXALuBgDP81ScJJ90omjUWvuN73my4KB8JqhWq0kiCjtx"
    "/EoSxx/7nqcKP7p7YGDAnZyc5HL+r3r4mlpvq+7cOWyZpwHsLpZ8R8BxE0X/GXvxxW8B4OTU1LskxJYPn+p1b621aDQa61rr"
    "+0pTLEhdB/DxdLP5qOt5fwGAJIo+HWs0zgLAgtZqJAjM9Xb7zwD8IAjCoi2wv6k5uXLlirO0tGTb16+/tmPHjpcAYGVl5fWV"
    "1dVjQ0NDol6vp7+pOSl3trHdmp+fN/V63VjgfBiGx8MwPG6B80EQ5IuLi/nGdmtjkv9r/AhcHzRd40K6dwAAAABJRU5ErkJg"
    "gg==";
}
