<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>kaResize</name>
    <message>
        <source>"%1" has changes that are not saved. Save them before closing?</source>
        <translation>"%1" has changes that are not saved. Save them before closing?</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>&amp;Height:</translation>
    </message>
    <message>
        <source>&amp;Keep the aspect ratio</source>
        <translation>&amp;Keep the aspect ratio</translation>
    </message>
    <message>
        <source>&amp;Width:</source>
        <translation>&amp;Width:</translation>
    </message>
    <message>
        <source>100 %</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Bitmap image is not valid</source>
        <translation>Bitmap image is not valid</translation>
    </message>
    <message>
        <source>BMP image (32-bit)</source>
        <translation>BMP image (32-bit)</translation>
    </message>
    <message>
        <source>Border</source>
        <translation>Border</translation>
    </message>
    <message>
        <source>Cannot create file "%1". </source>
        <translation>Cannot create file "%1". </translation>
    </message>
    <message>
        <source>Cannot open file "%1". </source>
        <translation>Cannot open file "%1". </translation>
    </message>
    <message>
        <source>Change colour…</source>
        <translation>Change colour…</translation>
    </message>
    <message>
        <source>clipboard</source>
        <translation>clipboard</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Exact size</source>
        <translation>Exact size</translation>
    </message>
    <message>
        <source>Exact size…</source>
        <translation>Exact size…</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>Flip left-right</source>
        <translation>Flip left-right</translation>
    </message>
    <message>
        <source>Flip top-bottom</source>
        <translation>Flip top-bottom</translation>
    </message>
    <message>
        <source>Load a picture (Ctrl+O)</source>
        <translation>Load a picture (Ctrl+O)</translation>
    </message>
    <message>
        <source>Load…</source>
        <translation>Load…</translation>
    </message>
    <message>
        <source>Make the background transparent</source>
        <translation>Make the background transparent</translation>
    </message>
    <message>
        <source>No encoder</source>
        <translation>No encoder</translation>
    </message>
    <message>
        <source>no picture</source>
        <translation>no picture</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>Not enough memory %1: the picture at its current size (%2 x %3 pixels) does not fit in memory.</source>
        <translation>Not enough memory %1: the picture at its current size (%2 x %3 pixels) does not fit in memory.</translation>
    </message>
    <message>
        <source>Not enough memory to cut out the background: the picture (%1 x %2 pixels) does not fit in memory twice.</source>
        <translation>Not enough memory to cut out the background: the picture (%1 x %2 pixels) does not fit in memory twice.</translation>
    </message>
    <message>
        <source>Not enough memory to trim the picture.</source>
        <translation>Not enough memory to trim the picture.</translation>
    </message>
    <message>
        <source>Out of system resources</source>
        <translation>Out of system resources</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Picture surface</source>
        <translation>Picture surface</translation>
    </message>
    <message>
        <source>PNG image</source>
        <translation>PNG image</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Replace the background colour by a colour you pick</source>
        <translation>Replace the background colour by a colour you pick</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Stream read error</translation>
    </message>
    <message>
        <source>The file "%1" is not a picture this program can read.</source>
        <translation>The file "%1" is not a picture this program can read.</translation>
    </message>
    <message>
        <source>The picture could not be encoded</source>
        <translation>The picture could not be encoded</translation>
    </message>
    <message>
        <source>The picture has changes that are not saved. Save them before closing?</source>
        <translation>The picture has changes that are not saved. Save them before closing?</translation>
    </message>
    <message>
        <source>The picture's file, a * while it has unsaved changes, its size in pixels at 100 % and the zoom</source>
        <translation>The picture's file, a * while it has unsaved changes, its size in pixels at 100 % and the zoom</translation>
    </message>
    <message>
        <source>The picture: drag it to move it, drag its handles to resize it; the arrow keys move the selection, with Shift they resize it; the menu key or a right-click lists every command</source>
        <translation>The picture: drag it to move it, drag its handles to resize it; the arrow keys move the selection, with Shift they resize it; the menu key or a right-click lists every command</translation>
    </message>
    <message>
        <source>There is no picture of that size to save</source>
        <translation>There is no picture of that size to save</translation>
    </message>
    <message>
        <source>to change the colour</source>
        <translation>to change the colour</translation>
    </message>
    <message>
        <source>to take the picture</source>
        <translation>to take the picture</translation>
    </message>
    <message>
        <source>Tolerance: how far a colour may be from the background's and still be taken away (0: exactly that colour)</source>
        <translation>Tolerance: how far a colour may be from the background's and still be taken away (0: exactly that colour)</translation>
    </message>
    <message>
        <source>Transparent background</source>
        <translation>Transparent background</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Trim</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Which background goes: the part touching the picture's border, or all of it</source>
        <translation>Which background goes: the part touching the picture's border, or all of it</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Drag the picture into another program or a folder</source>
        <translation>Drag the picture into another program or a folder</translation>
    </message>
    <message>
        <source>Nothing was pasted: the clipboard's data is not a picture this program reads</source>
        <translation>Nothing was pasted: the clipboard's data is not a picture this program reads</translation>
    </message>
    <message>
        <source>Nothing was pasted: the program that holds the clipboard did not answer in time</source>
        <translation>Nothing was pasted: the program that holds the clipboard did not answer in time</translation>
    </message>
    <message>
        <source>Nothing was pasted: the program that holds the clipboard would not give its data</source>
        <translation>Nothing was pasted: the program that holds the clipboard would not give its data</translation>
    </message>
    <message>
        <source>Nothing was pasted: the clipboard's picture is larger than this program takes (1 GiB of pixels)</source>
        <translation>Nothing was pasted: the clipboard's picture is larger than this program takes (1 GiB of pixels)</translation>
    </message>
    <message>
        <source>Nothing was pasted: none of the copied files is a picture this program reads</source>
        <translation>Nothing was pasted: none of the copied files is a picture this program reads</translation>
    </message>
    <message>
        <source>WebP image (lossless)</source>
        <translation>WebP image (lossless)</translation>
    </message>
</context>
</TS>
