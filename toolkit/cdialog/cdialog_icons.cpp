#include "toolkit/cdialog/cdialog.h"

#include "images/toolkit/cdialog_icon0.xpm"
#include "images/toolkit/cdialog_icon1.xpm"
#include "images/toolkit/cdialog_icon2.xpm"
#include "images/toolkit/cdialog_icon3.xpm"
#include "images/toolkit/cdialog_icon4.xpm"
#include "images/toolkit/cdialog_icon5.xpm"
#include "images/toolkit/cdialog_icon6.xpm"
#include "images/toolkit/cdialog_icon7.xpm"
#include "images/toolkit/cdialog_icon8.xpm"
#include "images/toolkit/cdialog_icon9.xpm"
#include "images/toolkit/cdialog_icon10.xpm"
#include "images/toolkit/cdialog_icon11.xpm"
#include "images/toolkit/cdialog_icon12.xpm"
#include "images/toolkit/cdialog_icon13.xpm"
#include "images/toolkit/cdialog_icon14.xpm"
#include "images/toolkit/cdialog_icon15.xpm"
#include "images/toolkit/cdialog_icon16.xpm"
#include "images/toolkit/cdialog_icon17.xpm"
#include "images/toolkit/cdialog_icon18.xpm"
#include "images/toolkit/cdialog_icon50.xpm"
#include "images/toolkit/cdialog_icon51.xpm"
#include "images/toolkit/cdialog_icon52.xpm"
#include "images/toolkit/cdialog_icon53.xpm"
#include "images/toolkit/cdialog_icon54.xpm"
#include "images/toolkit/cdialog_icon55.xpm"
#include "images/toolkit/cdialog_icon56.xpm"
#include "images/toolkit/cdialog_icon57.xpm"
#include "images/toolkit/cdialog_icon58.xpm"
#include "images/toolkit/cdialog_icon100.xpm"
#include "images/toolkit/cdialog_icon101.xpm"
#include "images/toolkit/cdialog_icon102.xpm"
#include "images/toolkit/cdialog_icon103.xpm"

struct CDialogIconEntry {
    int code;
    const char **xpm;
};

/* What each image shows: 0 information, 1 warning, 2 error, 3 question, 4 the help mark;
 * 5 to 8 and 100 to 103 warning, error, question and information in other shapes; 9 and 50 a
 * file, 10 and 51 a folder, 52 an open folder, 11 a link, 18 a broken link, 57 files; 12 to
 * 17, 53 to 56 and 58 a file, folder or link with a small sign (warning, error, question,
 * information or link) in its corner. Drawn by images/toolkit/make_toolkit_images.py. */
static const CDialogIconEntry kIcons[] = {
    {0, cdialog_icon0_xpm},     {1, cdialog_icon1_xpm},     {2, cdialog_icon2_xpm},
    {3, cdialog_icon3_xpm},     {4, cdialog_icon4_xpm},     {5, cdialog_icon5_xpm},
    {6, cdialog_icon6_xpm},     {7, cdialog_icon7_xpm},     {8, cdialog_icon8_xpm},
    {9, cdialog_icon9_xpm},     {10, cdialog_icon10_xpm},   {11, cdialog_icon11_xpm},
    {12, cdialog_icon12_xpm},   {13, cdialog_icon13_xpm},   {14, cdialog_icon14_xpm},
    {15, cdialog_icon15_xpm},   {16, cdialog_icon16_xpm},   {17, cdialog_icon17_xpm},
    {18, cdialog_icon18_xpm},   {50, cdialog_icon50_xpm},   {51, cdialog_icon51_xpm},
    {52, cdialog_icon52_xpm},   {53, cdialog_icon53_xpm},   {54, cdialog_icon54_xpm},
    {55, cdialog_icon55_xpm},   {56, cdialog_icon56_xpm},   {57, cdialog_icon57_xpm},
    {58, cdialog_icon58_xpm},   {100, cdialog_icon100_xpm}, {101, cdialog_icon101_xpm},
    {102, cdialog_icon102_xpm}, {103, cdialog_icon103_xpm},
};

GUIXpm CDialogIconImage(int code)
{
    if (code == 71 || code == 72)
        code = 50;
    for (const CDialogIconEntry &entry : kIcons) {
        if (entry.code == code)
            return entry.xpm;
    }
    return cdialog_icon0_xpm;
}
