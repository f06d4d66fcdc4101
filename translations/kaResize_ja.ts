<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>kaResize</name>
    <message>
        <source>"%1" has changes that are not saved. Save them before closing?</source>
        <translation>"%1" に保存していない変更があります。閉じる前に保存しますか?</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>高さ(&amp;H):</translation>
    </message>
    <message>
        <source>&amp;Keep the aspect ratio</source>
        <translation>縦横比を保つ(&amp;K)</translation>
    </message>
    <message>
        <source>&amp;Width:</source>
        <translation>幅(&amp;W):</translation>
    </message>
    <message>
        <source>100 %</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全体</translation>
    </message>
    <message>
        <source>Bitmap image is not valid</source>
        <translation>ビットマップ画像が正しくありません</translation>
    </message>
    <message>
        <source>BMP image (32-bit)</source>
        <translation>BMP 画像 (32 ビット)</translation>
    </message>
    <message>
        <source>Border</source>
        <translation>外周から</translation>
    </message>
    <message>
        <source>Cannot create file "%1". </source>
        <translation>ファイル "%1" を作成できません。</translation>
    </message>
    <message>
        <source>Cannot open file "%1". </source>
        <translation>ファイル "%1" を開けません。</translation>
    </message>
    <message>
        <source>Change colour…</source>
        <translation>色変更…</translation>
    </message>
    <message>
        <source>clipboard</source>
        <translation>クリップボード</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Exact size</source>
        <translation>サイズ指定</translation>
    </message>
    <message>
        <source>Exact size…</source>
        <translation>サイズ指定…</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>全体を表示</translation>
    </message>
    <message>
        <source>Flip left-right</source>
        <translation>左右反転</translation>
    </message>
    <message>
        <source>Flip top-bottom</source>
        <translation>上下反転</translation>
    </message>
    <message>
        <source>Load a picture (Ctrl+O)</source>
        <translation>画像を読み込む (Ctrl+O)</translation>
    </message>
    <message>
        <source>Load…</source>
        <translation>読み込み…</translation>
    </message>
    <message>
        <source>Make the background transparent</source>
        <translation>背景を透明にする</translation>
    </message>
    <message>
        <source>No encoder</source>
        <translation>エンコーダーがありません</translation>
    </message>
    <message>
        <source>no picture</source>
        <translation>画像なし</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>Not enough memory %1: the picture at its current size (%2 x %3 pixels) does not fit in memory.</source>
        <translation>%1メモリが足りません: 今の大きさ (%2 x %3 ピクセル) の画像がメモリに収まりません。</translation>
    </message>
    <message>
        <source>Not enough memory to cut out the background: the picture (%1 x %2 pixels) does not fit in memory twice.</source>
        <translation>背景を取り除くためのメモリが足りません: 画像 (%1 x %2 ピクセル) の二つ分がメモリに収まりません。</translation>
    </message>
    <message>
        <source>Not enough memory to trim the picture.</source>
        <translation>画像を切り詰めるためのメモリが足りません。</translation>
    </message>
    <message>
        <source>Out of system resources</source>
        <translation>システムのリソースが足りません</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼り付け</translation>
    </message>
    <message>
        <source>Picture surface</source>
        <translation>画像の作業面</translation>
    </message>
    <message>
        <source>PNG image</source>
        <translation>PNG 画像</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>やり直し</translation>
    </message>
    <message>
        <source>Replace the background colour by a colour you pick</source>
        <translation>背景色を選んだ色に置き換える</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>保存…</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>すべて選択</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大きさ</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>ストリームの読み込みエラー</translation>
    </message>
    <message>
        <source>The file "%1" is not a picture this program can read.</source>
        <translation>ファイル "%1" はこのプログラムで読める画像ではありません。</translation>
    </message>
    <message>
        <source>The picture could not be encoded</source>
        <translation>画像をエンコードできませんでした</translation>
    </message>
    <message>
        <source>The picture has changes that are not saved. Save them before closing?</source>
        <translation>画像に保存していない変更があります。閉じる前に保存しますか?</translation>
    </message>
    <message>
        <source>The picture's file, a * while it has unsaved changes, its size in pixels at 100 % and the zoom</source>
        <translation>画像のファイル (保存していない変更があると *)、100 % での大きさ (ピクセル) と表示倍率</translation>
    </message>
    <message>
        <source>The picture: drag it to move it, drag its handles to resize it; the arrow keys move the selection, with Shift they resize it; the menu key or a right-click lists every command</source>
        <translation>画像: ドラッグで移動、ハンドルのドラッグで大きさを変更。矢印キーで選択を移動、Shift と一緒に押すと大きさを変更。メニューキーか右クリックですべてのコマンドを表示</translation>
    </message>
    <message>
        <source>There is no picture of that size to save</source>
        <translation>保存できる大きさの画像がありません</translation>
    </message>
    <message>
        <source>to change the colour</source>
        <translation>色を変更するための</translation>
    </message>
    <message>
        <source>to take the picture</source>
        <translation>画像を取り出すための</translation>
    </message>
    <message>
        <source>Tolerance: how far a colour may be from the background's and still be taken away (0: exactly that colour)</source>
        <translation>許容差: 背景の色からどれだけ離れた色まで取り除くか (0: その色だけ)</translation>
    </message>
    <message>
        <source>Transparent background</source>
        <translation>背景を透明に</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>トリミング</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>Which background goes: the part touching the picture's border, or all of it</source>
        <translation>取り除く背景: 画像の外周に接する部分か、すべてか</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>Drag the picture into another program or a folder</source>
        <translation>画像を他のプログラムやフォルダーへドラッグします</translation>
    </message>
    <message>
        <source>Nothing was pasted: the clipboard's data is not a picture this program reads</source>
        <translation>貼り付けていません: クリップボードのデータはこのプログラムが読める画像ではありません</translation>
    </message>
    <message>
        <source>Nothing was pasted: the program that holds the clipboard did not answer in time</source>
        <translation>貼り付けていません: クリップボードを持つプログラムが時間内に応答しませんでした</translation>
    </message>
    <message>
        <source>Nothing was pasted: the program that holds the clipboard would not give its data</source>
        <translation>貼り付けていません: クリップボードを持つプログラムがデータを渡しませんでした</translation>
    </message>
    <message>
        <source>Nothing was pasted: the clipboard's picture is larger than this program takes (1 GiB of pixels)</source>
        <translation>貼り付けていません: クリップボードの画像はこのプログラムが扱える大きさ (画素で 1 GiB) を超えています</translation>
    </message>
    <message>
        <source>Nothing was pasted: none of the copied files is a picture this program reads</source>
        <translation>貼り付けていません: コピーされたファイルにこのプログラムが読める画像はありません</translation>
    </message>
    <message>
        <source>WebP image (lossless)</source>
        <translation>WebP 画像 (可逆)</translation>
    </message>
</context>
</TS>
